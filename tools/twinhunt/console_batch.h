// Many short console lines (a running count, a long list) written to standard
// error in large pieces instead of one write each. The bytes and their order
// are the same as printing the lines one by one, as long as nothing else is
// printed to standard error while a batch holds text.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "decimal.h"
#include "large_array.h"
#include "worker_pool.h"

namespace twinhunt {

using gamebase::appendDecimal;

/// Writes `prefix`, number(k) and `suffix` to standard error for k = 0 ..
/// count - 1, in that order, in one write. The lines are formatted on the
/// pool's threads into `scratch` when it has room for them all (any bytes,
/// left changed), else into memory of their own.
template <class Number>
void printNumberedLines(gamebase::WorkerPool& pool, uint32_t count, std::string_view prefix, Number&& number,
                        std::string_view suffix, std::span<char> scratch = {});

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
// Blocks of lines per thread: enough for the threads to share the work
// evenly.
constexpr unsigned kBlocksPerThread = 8;
void writeOut(std::string_view text);
}  // namespace console_detail

template <class Number>
void printNumberedLines(gamebase::WorkerPool& pool, uint32_t count, std::string_view prefix, Number&& number,
                        std::string_view suffix, std::span<char> scratch) {
  if (count == 0) return;
  // A first pass measures the text of each block of lines, so that a second
  // can write each block straight to its place.
  const uint32_t blocks =
      uint32_t(std::min<uint64_t>(count, uint64_t(pool.size()) * console_detail::kBlocksPerThread));
  auto firstLine = [&](uint32_t b) { return uint32_t(uint64_t(count) * b / blocks); };
  auto eachBlock = [&](auto&& work) {
    std::atomic<uint32_t> next{0};
    pool.run([&](unsigned) {
      for (uint32_t b; (b = next.fetch_add(1)) < blocks;) work(b, firstLine(b), firstLine(b + 1));
    });
  };
  std::vector<size_t> at(blocks + 1, 0);
  eachBlock([&](uint32_t b, uint32_t from, uint32_t to) {
    size_t bytes = size_t(to - from) * (prefix.size() + suffix.size());
    for (uint32_t k = from; k < to; ++k) bytes += decimalLength(number(k));
    at[b + 1] = bytes;
  });
  for (uint32_t b = 0; b < blocks; ++b) at[b + 1] += at[b];
  const size_t total = at[blocks];
  gamebase::LargeBlock block;
  if (scratch.size() < total && block.allocate(total))
    scratch = std::span<char>(static_cast<char*>(block.data()), total);
  if (scratch.size() < total) {
    // Without the room, line by line.
    std::string line;
    for (uint32_t k = 0; k < count; ++k) {
      char digits[16];
      line.assign(prefix);
      line.append(digits, size_t(writeDecimal(digits, number(k)) - digits));
      line.append(suffix);
      console_detail::writeOut(line);
    }
    return;
  }
  char* const text = scratch.data();
  eachBlock([&](uint32_t b, uint32_t from, uint32_t to) {
    char* p = text + at[b];
    for (uint32_t k = from; k < to; ++k) {
      p = std::copy(prefix.begin(), prefix.end(), p);
      p = writeDecimal(p, number(k));
      p = std::copy(suffix.begin(), suffix.end(), p);
    }
  });
  console_detail::writeOut(std::string_view(text, total));
}

}  // namespace twinhunt
