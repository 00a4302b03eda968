#include "console_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "large_array.h"
#include "ordered_handoff.h"
#include "text_appender.h"

namespace twinhunt {

namespace {

// Lines per piece: a piece per slot of the hand-off, so that no thread
// waits for a slot (nor the calling thread to wake one), unless the lines
// are many; and the room of all slots stays within some megabytes.
constexpr uint32_t kFewestPieceLines = 1024;
constexpr uint32_t kMostPieceLines = 16384;
// The pieces go to standard error in writes of at least this many bytes:
// a write per piece would make a system call of every few kilobytes.
constexpr size_t kWriteBytes = size_t(1) << 20;

void writeOut(const char* text, size_t length) {
  std::fwrite(text, 1, length, stderr);
  std::fflush(stderr);
}

char* putLine(char* out, std::string_view prefix, uint32_t number, std::string_view suffix) {
  out = std::copy(prefix.begin(), prefix.end(), out);
  out = gamebase::putUnsigned(out, number);
  return std::copy(suffix.begin(), suffix.end(), out);
}

}  // namespace

void printNumberedLines(gamebase::RunContext& context, unsigned threads, uint32_t count,
                        std::string_view prefix, const uint32_t* numbers,
                        std::string_view suffix) {
  if (count == 0) return;
  auto number = [numbers](uint32_t k) { return numbers ? numbers[k] : k + 1; };
  threads = std::max(1u, std::min(threads, context.threads()));
  const size_t lineMost = prefix.size() + gamebase::kMostIntegerChars + suffix.size();
  gamebase::HandoffPlan plan;
  plan.threads = threads;
  plan.slots = threads > 1 ? 2 * threads : 1;
  const uint32_t pieceLines =
      std::clamp<uint32_t>((count - 1) / plan.slots + 1, kFewestPieceLines, kMostPieceLines);
  plan.items = (count - 1) / pieceLines + 1;
  const size_t pieceBytes = size_t(pieceLines) * lineMost;
  // The slots' room, and behind it the room where the pieces gather until
  // they are written: one block, from the run's memory where it keeps one.
  const size_t slotsBytes = plan.slots * pieceBytes;
  gamebase::LargeBlock room;
  if (!room.allocateUninitialized(slotsBytes + kWriteBytes + pieceBytes, &context.memory())) {
    // Without the room, a line at a time, in its three parts.
    for (uint32_t k = 0; k < count; ++k) {
      char digits[gamebase::kMostIntegerChars];
      writeOut(prefix.data(), prefix.size());
      writeOut(digits, size_t(gamebase::putUnsigned(digits, number(k)) - digits));
      writeOut(suffix.data(), suffix.size());
    }
    return;
  }
  char* const text = static_cast<char*>(room.data());
  char* const pending = text + slotsBytes;
  size_t pendingBytes = 0;
  std::vector<size_t> used(plan.slots);
  gamebase::handOffInOrder(
      context, plan,
      [&](uint32_t piece, unsigned slot, unsigned) {
        char* const start = text + slot * pieceBytes;
        char* out = start;
        const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(piece + 1) * pieceLines, count));
        for (uint32_t k = piece * pieceLines; k < end; ++k) out = putLine(out, prefix, number(k), suffix);
        used[slot] = size_t(out - start);
      },
      [&](uint32_t, unsigned slot) {
        std::memcpy(pending + pendingBytes, text + slot * pieceBytes, used[slot]);
        pendingBytes += used[slot];
        if (pendingBytes < kWriteBytes) return;
        writeOut(pending, pendingBytes);
        pendingBytes = 0;
      });
  writeOut(pending, pendingBytes);
}

}  // namespace twinhunt
