// The byte strings that the rules rewrite, the ASCII character classes they
// test, and the replacement primitives every rule is built from.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tidyname {

/// Room of a text being rewritten. A field holds at most 63 bytes and no
/// replacement makes a text longer than kReplaceLimit, so a players text of
/// two rewritten names joined by a hyphen (at most 47 + 1 + 47, or the old
/// lengths) always fits.
constexpr unsigned kTextRoom = 128;

/// The longest text that a replacement may produce.
constexpr unsigned kReplaceLimit = 47;

/// A byte string being rewritten in place, zero-terminated, with its length.
/// Positions are byte offsets; `npos` means "not found".
struct Text {
  static constexpr unsigned npos = ~0u;

  Text() { bytes[0] = 0; }
  explicit Text(std::string_view text) { assign(text); }
  // Copies only the bytes in use, not the whole room.
  Text(const Text& other) : length(other.length) { copyBytes(other); }
  Text& operator=(const Text& other) {
    if (this != &other) {
      length = other.length;
      copyBytes(other);
    }
    return *this;
  }

  /// Replaces the content; a text longer than the room is cut to fit.
  void assign(std::string_view text) {
    length = unsigned(text.size() < kTextRoom ? text.size() : kTextRoom - 1);
    std::memcpy(bytes, text.data(), length);
    bytes[length] = 0;
  }
  /// Replaces the content by `n` bytes of `from` at `pos` (inside its text).
  void assignPart(const Text& from, unsigned pos, unsigned n) {
    std::memcpy(bytes, from.bytes + pos, n);
    length = n;
    bytes[n] = 0;
  }
  std::string_view view() const { return {bytes, length}; }
  const char* c_str() const { return bytes; }
  bool empty() const { return length == 0; }
  /// The byte at `pos`, or 0 at or beyond the end.
  char at(unsigned pos) const { return pos < length ? bytes[pos] : 0; }
  char last() const { return length ? bytes[length - 1] : 0; }

  bool endsWith(std::string_view suffix) const {
    return suffix.size() <= length &&
           std::memcmp(bytes + length - suffix.size(), suffix.data(), suffix.size()) == 0;
  }
  /// The first occurrence of `pattern` at or after `from` (an empty pattern
  /// is found at `from`).
  unsigned find(std::string_view pattern, unsigned from = 0) const;
  /// The first byte `c` at or after `from`.
  unsigned findByte(char c, unsigned from = 0) const {
    for (unsigned p = from; p < length; ++p)
      if (bytes[p] == c) return p;
    return npos;
  }
  /// How many bytes `c` the text holds.
  unsigned count(char c) const {
    unsigned n = 0;
    for (unsigned p = 0; p < length; ++p) n += bytes[p] == c;
    return n;
  }

  /// Removes `n` bytes at `pos`.
  void erase(unsigned pos, unsigned n);
  /// Keeps the first `n` bytes.
  void cut(unsigned n) {
    if (n < length) {
      length = n;
      bytes[n] = 0;
    }
  }
  /// Replaces `n` bytes at `pos` by `with`; the caller makes sure it fits.
  void replace(unsigned pos, unsigned n, std::string_view with);

  char bytes[kTextRoom];
  unsigned length = 0;

 private:
  void copyBytes(const Text& other) { std::memcpy(bytes, other.bytes, other.length + 1); }
};

// ASCII character classes. Bytes from 0x80 up belong to none of them.
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool isLetter(char c) { return isUpper(c) || isLower(c); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAlphanumeric(char c) { return isLetter(c) || isDigit(c); }
/// The blank and the control bytes tab, line feed, vertical tab, form feed
/// and carriage return.
inline bool isSpace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

/// Reports a text the rules could not rewrite (printf format): appends the
/// message to `*messages`, or prints it to standard error when `messages` is
/// null. Every rule that can fail to rewrite a text takes such a `messages`;
/// a program that rewrites games on several threads collects each game's
/// messages and prints them in game order.
void printRuleMessage(std::string* messages, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

/// Removes the spaces at the start of `text`.
void trimLeadingSpaces(Text& text);
/// Removes the spaces at the end of `text`.
void trimTrailingSpaces(Text& text);

/// True when the first occurrence of `word` in `text` stands as a whole word:
/// no letter or digit right before or right after it. Later occurrences are
/// not looked at.
bool containsWholeWord(std::string_view text, std::string_view word);

/// Replaces the first occurrence of `fromText` by `toText` as long as that
/// occurrence is a whole word, searching again from the start after each
/// replacement. A replacement that would make the text longer than
/// kReplaceLimit is refused with a message (see printRuleMessage), and the
/// loop ends there. Returns the number of replacements made.
unsigned replaceWholeWord(Text& text, std::string_view fromText, std::string_view toText,
                          std::string* messages = nullptr);

/// Replaces every occurrence of `pattern` by `replacement`, wherever it
/// stands, searching again from the start after each replacement; the same
/// limit and message as replaceWholeWord. Returns the replacements made.
unsigned replaceAll(Text& text, std::string_view pattern, std::string_view replacement,
                    std::string* messages = nullptr);

}  // namespace tidyname
