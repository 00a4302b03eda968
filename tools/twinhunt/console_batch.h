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
#include "parallel.h"

namespace twinhunt {

using gamebase::appendDecimal;

/// Writes `prefix`, number(k) and `suffix` to standard error for k = 0 ..
/// count - 1, in that order; the lines are formatted in blocks on `threads`
/// threads.
template <class Number>
void printNumberedLines(unsigned threads, uint32_t count, std::string_view prefix, Number&& number,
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
constexpr uint32_t kBlockLines = 1u << 14;
void formatLines(std::string& out, std::string_view prefix, const uint32_t* numbers, uint32_t n,
                 std::string_view suffix);
void writeOut(const std::string& text);
}  // namespace console_detail

template <class Number>
void printNumberedLines(unsigned threads, uint32_t count, std::string_view prefix, Number&& number,
                        std::string_view suffix) {
  using console_detail::kBlockLines;
  struct Block {
    std::vector<uint32_t> numbers;
    std::string text;
  };
  const uint64_t blocks = (uint64_t(count) + kBlockLines - 1) / kBlockLines;
  gamebase::runInOrder<Block>(
      threads, blocks,
      [&](uint64_t b, Block& block) {
        const uint32_t first = uint32_t(b * kBlockLines);
        const uint32_t n = std::min(kBlockLines, count - first);
        block.numbers.resize(n);
        for (uint32_t k = 0; k < n; ++k) block.numbers[k] = number(first + k);
        block.text.clear();
        console_detail::formatLines(block.text, prefix, block.numbers.data(), n, suffix);
      },
      [&](uint64_t, Block& block) { console_detail::writeOut(block.text); });
}

}  // namespace twinhunt
