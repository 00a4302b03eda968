#include "console_batch.h"

#include <cstdarg>
#include <cstdio>

namespace twinhunt {

void ConsoleBatch::makeRoom(size_t length) {
  if (used_ + length > kCapacity) flush();
}

void ConsoleBatch::add(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length <= 0) return;
  if (size_t(length) >= sizeof line) length = int(sizeof line - 1);
  makeRoom(size_t(length));
  for (int k = 0; k < length; ++k) buffer_[used_++] = line[k];
}

void ConsoleBatch::countLine(uint32_t count) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = char('0' + count % 10);
    count /= 10;
  } while (count != 0);
  makeRoom(size_t(n) + 3);
  while (n > 0) buffer_[used_++] = digits[--n];
  buffer_[used_++] = ' ';
  buffer_[used_++] = ' ';
  buffer_[used_++] = '\r';
}

void ConsoleBatch::flush() {
  if (used_ == 0) return;
  std::fwrite(buffer_, 1, used_, stderr);
  std::fflush(stderr);
  used_ = 0;
}

}  // namespace twinhunt
