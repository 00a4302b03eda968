// Many short console lines (a running count, a long list) written to standard
// error in large pieces instead of one write each. The bytes and their order
// are the same as printing the lines one by one, as long as nothing else is
// printed to standard error while a batch holds text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "large_array.h"
#include "worker_pool.h"

namespace twinhunt {

using gamebase::appendDecimal;

/// Writes `prefix`, number(k) and `suffix` to standard error for k = 0 ..
/// count - 1, in that order; the lines are formatted in blocks on the pool's
/// threads.
template <class Number>
void printNumberedLines(WorkerPool& pool, uint32_t count, std::string_view prefix, Number&& number,
                        std::string_view suffix);

class ConsoleBatch {
 public:
  ConsoleBatch() = default;
  ~ConsoleBatch() { flush(); }
  ConsoleBatch(const ConsoleBatch&) = delete;
  ConsoleBatch& operator=(const ConsoleBatch&) = delete;

  /// Adds `prefix`, `number` in decimal and `suffix`.
  void add(std::string_view prefix, uint32_t number, std::string_view suffix);
  /// Writes what the batch holds to standard error.
  void flush();

 private:
  static constexpr size_t kCapacity = 1 << 16;
  char buffer_[kCapacity];
  size_t used_ = 0;
};

namespace console_detail {
constexpr uint32_t kBlockLines = 1u << 12;
void writeOut(std::string_view text);
}  // namespace console_detail

template <class Number>
void printNumberedLines(WorkerPool& pool, uint32_t count, std::string_view prefix, Number&& number,
                        std::string_view suffix) {
  using console_detail::kBlockLines;
  if (count == 0) return;
  // Each slot's text goes to a buffer of its own, all of them one block taken
  // here: a line is never longer than the prefix, ten digits and the suffix.
  const size_t lineRoom = prefix.size() + 10 + suffix.size();
  const unsigned slots = pool.size() > 1 ? 2 * pool.size() + 1 : 1;
  const size_t slotBytes = kBlockLines * lineRoom;
  gamebase::LargeBlock block;
  std::string fallback;
  if (!block.allocate(slots * slotBytes)) {
    for (uint32_t k = 0; k < count; ++k) {
      fallback.clear();
      fallback.append(prefix);
      char digits[16];
      fallback.append(digits, size_t(appendDecimal(digits, number(k)) - digits));
      fallback.append(suffix);
      console_detail::writeOut(fallback);
    }
    return;
  }
  std::vector<size_t> used(slots, 0);
  char* const base = static_cast<char*>(block.data());
  const uint32_t blocks = uint32_t((uint64_t(count) + kBlockLines - 1) / kBlockLines);
  pool.runInOrder(
      blocks, slots,
      [&](uint32_t b, unsigned s) {
        const uint32_t first = b * kBlockLines;
        const uint32_t n = std::min(kBlockLines, count - first);
        char* const start = base + s * slotBytes;
        char* p = start;
        for (uint32_t k = 0; k < n; ++k) {
          p = std::copy(prefix.begin(), prefix.end(), p);
          p = appendDecimal(p, number(first + k));
          p = std::copy(suffix.begin(), suffix.end(), p);
        }
        used[s] = size_t(p - start);
      },
      [&](uint32_t, unsigned s) {
        console_detail::writeOut(std::string_view(base + s * slotBytes, used[s]));
      });
}

}  // namespace twinhunt
