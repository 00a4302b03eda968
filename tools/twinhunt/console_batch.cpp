#include "console_batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace twinhunt {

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

namespace console_detail {

void formatLines(std::string& out, std::string_view prefix, const uint32_t* numbers, uint32_t n,
                 std::string_view suffix) {
  out.resize(size_t(n) * (prefix.size() + 10 + suffix.size()));
  char* p = out.data();
  for (uint32_t k = 0; k < n; ++k) {
    p = std::copy(prefix.begin(), prefix.end(), p);
    p = appendDecimal(p, numbers[k]);
    p = std::copy(suffix.begin(), suffix.end(), p);
  }
  out.resize(size_t(p - out.data()));
}

void writeOut(const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace console_detail

}  // namespace twinhunt
