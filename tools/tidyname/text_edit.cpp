#include "text_edit.h"

#include <cstdarg>
#include <cstdio>

namespace tidyname {

unsigned Text::find(std::string_view pattern, unsigned from) const {
  if (from > length) return npos;
  const unsigned size = unsigned(pattern.size());
  if (size > length - from) return npos;
  if (size == 0) return from;
  // Each place that holds the pattern's first byte is compared whole.
  const unsigned starts = length - size + 1;
  for (unsigned p = from; (p = findByte(pattern[0], p)) < starts; ++p)
    if (std::memcmp(bytes + p + 1, pattern.data() + 1, size - 1) == 0) return p;
  return npos;
}

void Text::erase(unsigned pos, unsigned n) {
  if (pos >= length) return;
  if (n > length - pos) n = length - pos;
  // The extra byte moves the terminator along with the tail.
  std::memmove(bytes + pos, bytes + pos + n, length - pos - n + 1);
  length -= n;
}

void Text::replace(unsigned pos, unsigned n, std::string_view with) {
  const unsigned w = unsigned(with.size());
  // The tail moves first, or a longer `with` would overwrite it; `with` must therefore not point
  // into this text.
  std::memmove(bytes + pos + w, bytes + pos + n, length - pos - n + 1);
  std::memcpy(bytes + pos, with.data(), w);
  length = length - n + w;
}

void printRuleMessage(std::string* messages, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (!messages) {
    std::vfprintf(stderr, format, args);
    va_end(args);
    return;
  }
  char line[512];
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  if (length >= 0 && size_t(length) < sizeof line) {
    messages->append(line, size_t(length));
  } else if (length > 0) {
    std::string longer(size_t(length) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    messages->append(longer.data(), size_t(length));
  }
  va_end(again);
  va_end(args);
}

void trimLeadingSpaces(Text& text) {
  unsigned n = 0;
  while (n < text.length && isSpace(text.bytes[n])) ++n;
  text.erase(0, n);
}

void trimTrailingSpaces(Text& text) {
  unsigned n = text.length;
  while (n > 0 && isSpace(text.bytes[n - 1])) --n;
  text.cut(n);
}

namespace {

bool standsAsWord(std::string_view text, size_t pos, size_t size) {
  if (pos + size < text.size() && isAlphanumeric(text[pos + size])) return false;
  return pos == 0 || !isAlphanumeric(text[pos - 1]);
}

// The shared loop of the two replacements; `wholeWords` adds the word test.
unsigned replaceLoop(Text& text, std::string_view from, std::string_view to, bool wholeWords,
                     std::string* messages) {
  unsigned replaced = 0;
  for (;;) {
    const unsigned pos = text.find(from);
    if (pos == Text::npos) return replaced;
    if (wholeWords && !standsAsWord(text.view(), pos, from.size())) return replaced;
    if (text.length - from.size() + to.size() > kReplaceLimit) {
      printRuleMessage(messages,
                       "\nNot enough room to replace \"%.*s\" with \"%.*s\"\nin \"%s\"\n\n",
                       int(from.size()), from.data(), int(to.size()), to.data(), text.c_str());
      return replaced;
    }
    text.replace(pos, unsigned(from.size()), to);
    ++replaced;
  }
}

}  // namespace

bool containsWholeWord(std::string_view text, std::string_view word) {
  const size_t pos = text.find(word);
  return pos != std::string_view::npos && standsAsWord(text, pos, word.size());
}

unsigned replaceWholeWord(Text& text, std::string_view fromText, std::string_view toText,
                          std::string* messages) {
  return replaceLoop(text, fromText, toText, true, messages);
}

unsigned replaceAll(Text& text, std::string_view pattern, std::string_view replacement,
                    std::string* messages) {
  return replaceLoop(text, pattern, replacement, false, messages);
}

}  // namespace tidyname
