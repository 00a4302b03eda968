#include "text_appender.h"

#include <algorithm>

namespace gamebase {

namespace {
char* padTo(char* out, char* end, unsigned width) {
  const size_t length = size_t(end - out);
  if (length >= width) return end;
  const size_t pad = width - length;
  std::memmove(out + pad, out, length);
  std::memset(out, ' ', pad);
  return out + width;
}
}  // namespace

char* putPadded(char* out, int64_t value, unsigned width) {
  return padTo(out, putSigned(out, value), width);
}

char* putFixed(char* out, double value, unsigned decimals, unsigned width) {
  char* end = std::to_chars(out, out + 32, value, std::chars_format::fixed, int(decimals)).ptr;
  return padTo(out, end, width);
}

}  // namespace gamebase
