// A memory of what a rewriting of short texts gave for the texts met last:
// the players of a database and the places of its events recur game after
// game, and a text met again takes its rewritten form from the memory
// instead of going through every rule again.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "text_edit.h"

namespace tidyname {

class RuleMemo {
 public:
  /// A memory of `entries` texts (a power of two); 0 remembers nothing.
  /// The memory is taken zeroed from the system and not touched here: each
  /// page is first touched by the thread that uses the memo.
  explicit RuleMemo(unsigned entries = 0)
      : entries_(entries ? static_cast<Entry*>(std::calloc(entries, sizeof(Entry))) : nullptr),
        mask_(entries_ ? entries - 1 : 0) {}

  /// Rewrites `text` with `rewrite(text)`, which must give the same result
  /// for the same text every time (a pure function of its bytes). A text
  /// rewritten before without a message is given its remembered result
  /// instead; a rewrite that printed a message is not remembered, so that
  /// the message is printed again whenever the text comes again.
  template <class Rewrite>
  void apply(Text& text, Rewrite&& rewrite) {
    if (!entries_ || text.length > kLongest) {
      rewrite(text);
      return;
    }
    Entry& entry = entries_.get()[slotOf(text)];
    if (entry.keyLength == text.length + 1 &&
        std::memcmp(entry.key, text.bytes, text.length) == 0) {
      std::memcpy(text.bytes, entry.value, kLongest);
      text.length = entry.valueLength;
      text.bytes[text.length] = 0;
      return;
    }
    const uint64_t messages = ruleMessagesPrinted();
    const unsigned keyLength = text.length;
    std::memcpy(entry.key, text.bytes, kLongest);
    rewrite(text);
    if (ruleMessagesPrinted() != messages || text.length > kLongest) {
      entry.keyLength = 0;
      return;
    }
    entry.keyLength = uint8_t(keyLength + 1);
    entry.valueLength = uint8_t(text.length);
    std::memcpy(entry.value, text.bytes, kLongest);
  }

 private:
  // Texts of a field hold at most 63 bytes; longer ones are not remembered.
  static constexpr unsigned kLongest = 63;
  struct Entry {
    uint8_t keyLength;  // plus one; 0 for an empty entry
    uint8_t valueLength;
    char key[kLongest];
    char value[kLongest];
  };

  size_t slotOf(const Text& text) const {
    // The bytes eight at a time (those behind the end masked off), mixed
    // with the length.
    uint64_t hash = text.length * 0x9E3779B97F4A7C15ull;
    for (unsigned p = 0; p < text.length; p += 8) {
      const unsigned n = text.length - p;
      uint64_t word;
      std::memcpy(&word, text.bytes + p, 8);
      if (n < 8) {
        const uint64_t first = (uint64_t(1) << (8 * n)) - 1;  // the first n bytes, in memory order
        word &= std::endian::native == std::endian::little ? first : ~(~uint64_t(0) >> (8 * n));
      }
      hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    }
    hash ^= hash >> 32;
    return size_t(hash) & mask_;
  }

  struct Free {
    void operator()(Entry* entries) const { std::free(entries); }
  };
  std::unique_ptr<Entry, Free> entries_;
  size_t mask_;
};

}  // namespace tidyname
