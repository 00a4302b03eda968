#include "console_batch.h"

#include <cstdio>
#include <cstring>

namespace twinhunt {

void printCount(uint32_t count, std::string_view suffix, std::span<char> room) {
  if (count == 0) return;
  // The line being written: the number's digits end at line[10], the
  // suffix follows them, and each line is copied as 32 bytes from its first
  // digit (the room keeps 32 bytes spare at its end for that).
  char line[64] = {};
  std::memset(line, '0', 10);
  std::memcpy(line + 10, suffix.data(), suffix.size());
  unsigned length = 1;
  line[9] = '1';
  const size_t spare = 32;
  char* const first = room.data();
  char* const last = first + room.size() - spare;
  char* p = first;
  for (uint32_t k = 1;; ++k) {
    if (p > last) {
      console_detail::writeOut(std::string_view(first, size_t(p - first)));
      p = first;
    }
    std::memcpy(p, line + 10 - length, spare);
    p += length + suffix.size();
    if (k == count) break;
    // Count up: trailing nines turn to zeros and carry into the digit
    // before them, which may be a new leading one.
    unsigned i = 9;
    while (line[i] == '9') line[i--] = '0';
    ++line[i];
    if (10 - i > length) length = 10 - i;
  }
  console_detail::writeOut(std::string_view(first, size_t(p - first)));
}

namespace console_detail {

void writeOut(std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace console_detail

}  // namespace twinhunt
