#include "console_batch.h"

#include <cstdio>
#include <cstring>

namespace twinhunt {

char* appendDecimal(char* out, uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

void ConsoleBatch::add(std::string_view prefix, uint32_t number, std::string_view suffix) {
  // Texts longer than the batch are not used; a line always fits.
  if (used_ + prefix.size() + 10 + suffix.size() > kCapacity) flush();
  std::memcpy(buffer_ + used_, prefix.data(), prefix.size());
  char* end = appendDecimal(buffer_ + used_ + prefix.size(), number);
  std::memcpy(end, suffix.data(), suffix.size());
  used_ = size_t(end - buffer_) + suffix.size();
}

void ConsoleBatch::flush() {
  if (used_ == 0) return;
  std::fwrite(buffer_, 1, used_, stderr);
  std::fflush(stderr);
  used_ = 0;
}

}  // namespace twinhunt
