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

void writeOut(std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace console_detail

}  // namespace twinhunt
