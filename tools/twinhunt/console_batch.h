// Many short console lines (a running count, a long list) written to standard
// error in large pieces instead of one write each. The bytes and their order
// are the same as printing the lines one by one, as long as nothing else is
// printed to standard error meanwhile.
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

/// Writes 1, 2, .. `count` in decimal, each followed by `suffix` (at most 22
/// bytes), to standard error on the calling thread, a roomful at a time:
/// the same bytes as printNumberedLines with k + 1 for number(k). Each
/// number is the last one counted up in place, so that one thread makes
/// them faster than the file takes them. `room` holds at least 64 bytes.
void printCount(uint32_t count, std::string_view suffix, std::span<char> room);

namespace console_detail {
// Blocks of lines per thread: enough for the threads to share the work
// evenly.
constexpr unsigned kBlocksPerThread = 8;
// At most this many lines in a block, and the lines formatted at most this
// many bytes at a time (unless one block alone needs more): the memory
// does not grow with the number of lines.
constexpr uint32_t kBlockLines = 1u << 16;
constexpr size_t kTextBytes = size_t(64) << 20;
// Text formatted by several threads is written in pieces of at least this
// many bytes while the rest is formatted.
constexpr size_t kWritePiece = size_t(1) << 20;
void writeOut(std::string_view text);
}  // namespace console_detail

template <class Number>
void printNumberedLines(gamebase::WorkerPool& pool, uint32_t count, std::string_view prefix, Number&& number,
                        std::string_view suffix, std::span<char> scratch) {
  if (count == 0) return;
  // A first pass measures the text of each block of lines, so that a second
  // can write each block straight to its place.
  const uint32_t blocks = uint32_t(std::min<uint64_t>(
      count, std::max<uint64_t>(uint64_t(pool.size()) * console_detail::kBlocksPerThread,
                                count / console_detail::kBlockLines)));
  auto firstLine = [&](uint32_t b) { return uint32_t(uint64_t(count) * b / blocks); };
  auto eachBlock = [&](uint32_t first, uint32_t last, auto&& work) {
    std::atomic<uint32_t> next{first};
    pool.run([&](unsigned) {
      for (uint32_t b; (b = next.fetch_add(1)) < last;) work(b, firstLine(b), firstLine(b + 1));
    });
  };
  std::vector<size_t> at(blocks + 1, 0);
  eachBlock(0, blocks, [&](uint32_t b, uint32_t from, uint32_t to) {
    size_t bytes = size_t(to - from) * (prefix.size() + suffix.size());
    for (uint32_t k = from; k < to; ++k) bytes += decimalLength(number(k));
    at[b + 1] = bytes;
  });
  size_t largestBlock = 0;
  for (uint32_t b = 0; b < blocks; ++b) largestBlock = std::max(largestBlock, at[b + 1]);
  for (uint32_t b = 0; b < blocks; ++b) at[b + 1] += at[b];
  const size_t total = at[blocks];
  const size_t room = std::max(largestBlock, std::min(total, console_detail::kTextBytes));
  gamebase::LargeBlock block;
  if (scratch.size() < room && block.allocateUninitialized(room))
    scratch = std::span<char>(static_cast<char*>(block.data()), room);
  if (scratch.size() < room) {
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
  const size_t half = scratch.size() / 2;
  if (pool.size() > 1 && total > console_detail::kWritePiece && largestBlock <= half) {
    // The blocks go in groups of at most half the room, group g into half
    // g % 2 once group g - 2 is written from it: the calling thread writes
    // the blocks in order as they are done, while the others format the
    // blocks after them.
    std::vector<uint32_t> groupOf(blocks);
    std::vector<size_t> groupAt;  // where each group's text starts in `at`
    for (uint32_t b = 0, g = 0; b < blocks; ++b) {
      if (b == 0 || at[b + 1] - groupAt.back() > half) {
        groupAt.push_back(at[b]);
        g = uint32_t(groupAt.size() - 1);
      }
      groupOf[b] = g;
    }
    auto placeOf = [&](uint32_t b) {
      const uint32_t g = groupOf[b];
      return text + (g % 2) * half + (at[b] - groupAt[g]);
    };
    std::vector<std::atomic<uint8_t>> done(blocks);
    std::atomic<uint32_t> next{0}, formatted{0}, writtenGroups{0};
    std::atomic<uint32_t> writerAsleep{0}, formattersAsleep{0};
    pool.run([&](unsigned t) {
      if (t == 0) {
        size_t written = 0;  // bytes of the whole text written so far
        for (uint32_t b = 0; b < blocks; ++b) {
          if (!done[b].load(std::memory_order_acquire))
            gamebase::waitUntil(formatted, writerAsleep,
                                [&] { return done[b].load(std::memory_order_acquire) != 0; });
          // Blocks of a group lie one after the other: write what is done
          // of it in a large piece, or at the group's end.
          const bool groupEnds = b + 1 == blocks || groupOf[b + 1] != groupOf[b];
          if (at[b + 1] - written < console_detail::kWritePiece && !groupEnds) continue;
          const uint32_t g = groupOf[b];
          char* const from = text + (g % 2) * half + (written - groupAt[g]);
          console_detail::writeOut(std::string_view(from, at[b + 1] - written));
          written = at[b + 1];
          if (groupEnds) {
            writtenGroups.store(g + 1);
            gamebase::wakeSleepers(writtenGroups, formattersAsleep);
          }
        }
        return;
      }
      for (uint32_t b; (b = next.fetch_add(1)) < blocks;) {
        // The half is free once the group two before this one is written.
        const uint32_t g = groupOf[b];
        if (g >= 2 && writtenGroups.load() < g - 1)
          gamebase::waitUntil(writtenGroups, formattersAsleep,
                              [&] { return writtenGroups.load() >= g - 1; });
        char* p = placeOf(b);
        for (uint32_t k = firstLine(b), end = firstLine(b + 1); k < end; ++k) {
          p = std::copy(prefix.begin(), prefix.end(), p);
          p = writeDecimal(p, number(k));
          p = std::copy(suffix.begin(), suffix.end(), p);
        }
        done[b].store(1, std::memory_order_release);
        formatted.fetch_add(1);
        gamebase::wakeSleepers(formatted, writerAsleep);
      }
    });
    return;
  }
  // A group of blocks at a time, as many as the room holds.
  for (uint32_t first = 0; first < blocks;) {
    uint32_t last = first + 1;
    while (last < blocks && at[last + 1] - at[first] <= scratch.size()) ++last;
    eachBlock(first, last, [&](uint32_t b, uint32_t from, uint32_t to) {
      char* p = text + (at[b] - at[first]);
      for (uint32_t k = from; k < to; ++k) {
        p = std::copy(prefix.begin(), prefix.end(), p);
        p = writeDecimal(p, number(k));
        p = std::copy(suffix.begin(), suffix.end(), p);
      }
    });
    console_detail::writeOut(std::string_view(text, at[last] - at[first]));
    first = last;
  }
}

}  // namespace twinhunt
