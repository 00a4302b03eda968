#include "duplicates.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "console_lines.h"
#include "large_array.h"
#include "ordered_handoff.h"
#include "stable_sort.h"
#include "text_appender.h"

namespace twinhunt {

namespace {

bool isBare(const SignatureEntry& e) { return e.fullCrc == e.mainLineCrc; }

// A score as printed in the report: widened with its sign to 32 bits and
// shown unsigned.
uint32_t reportedScore(int16_t score) { return uint32_t(int32_t(score)); }

constexpr std::string_view kSeparator = "-------------------------------\n";

// Ranges of the index per thread, as many as the hand-off has slots: no
// thread then waits for a slot, nor the calling thread to wake one, unless
// the index is large; and at most this many entries in a range, so that a
// range's report lines stay small.
constexpr unsigned kRangesPerThread = 2;
constexpr uint32_t kRangeEntries = 1u << 16;
// The room each slot has for its range's report lines from the start; a
// range that needs more takes memory of its own.
constexpr size_t kSlotText = size_t(256) << 10;
// The most a pair line and the separator after it take: five numbers of at
// most ten digits, nineteen bytes around them, and the separator.
constexpr size_t kPairLineMost = 5 * 10 + 19 + kSeparator.size();

// Fewer game numbers than this are sorted by std::sort.
constexpr uint32_t kSortedAlone = 4096;

// What one range of the index yields: its report lines, and how many game
// numbers it wrote at the place of its first entry in the delete list.
class RangeOutput {
 public:
  void start(char* room, size_t capacity) {
    if (!grown_.data()) {
      text_ = room;
      capacity_ = capacity;
    }
    used_ = 0;
    numbers = 0;
    outOfMemory = false;
  }
  std::string_view text() const { return {text_, used_}; }
  // Where the next `bytes` bytes go, after taking more room if need be;
  // null when it cannot be had.
  char* room(size_t bytes) {
    if (used_ + bytes > capacity_ && !grow(used_ + bytes)) return nullptr;
    return text_ + used_;
  }
  void wrote(const char* end) { used_ = size_t(end - text_); }

  uint32_t numbers = 0;
  bool outOfMemory = false;

 private:
  bool grow(size_t least) {
    gamebase::LargeBlock more;
    const size_t capacity = std::max(least, 2 * capacity_);
    if (!more.allocateUninitialized(capacity)) return false;
    std::memcpy(more.data(), text_, used_);
    grown_ = std::move(more);
    text_ = static_cast<char*>(grown_.data());
    capacity_ = capacity;
    return true;
  }
  char* text_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
  gamebase::LargeBlock grown_;
};

char* putText(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// Writes "%lu (%u) vs %lu (%u) Delete %lu\n" for a pair.
char* putPair(char* out, const SignatureEntry& keeper, const SignatureEntry& candidate,
              uint32_t doomed) {
  out = gamebase::putUnsigned(out, keeper.gameNumber);
  out = putText(out, " (");
  out = gamebase::putUnsigned(out, reportedScore(keeper.score));
  out = putText(out, ") vs ");
  out = gamebase::putUnsigned(out, candidate.gameNumber);
  out = putText(out, " (");
  out = gamebase::putUnsigned(out, reportedScore(candidate.score));
  out = putText(out, ") Delete ");
  out = gamebase::putUnsigned(out, doomed);
  *out++ = '\n';
  return out;
}

// The pairs of the runs of one main line in entries [from, to) of the
// sorted index, where `from` and `to` are the starts of runs (or `count`):
// the numbers of the games to delete go to `numbers`, and when `text` is not
// null the report lines to it. Each run is compared with its current keeper
// only, which starts as the run's first entry; a run with pairs is followed
// by a separator unless the run after it is the index's last entry. Returns
// how many numbers it wrote, or stops early with `text->outOfMemory` set.
uint32_t findInRange(DuplicateLevel level, const SignatureEntry* entries, size_t count,
                     size_t from, size_t to, uint32_t* numbers, RangeOutput* text) {
  uint32_t written = 0;
  size_t p = from;
  while (p < to) {
    const uint32_t line = entries[p].mainLineCrc;
    size_t end = p + 1;
    while (end < to && entries[end].mainLineCrc == line) ++end;
    const SignatureEntry* keeper = &entries[p];
    bool reported = false;
    for (size_t q = p + 1; q < end; ++q) {
      const SignatureEntry* candidate = &entries[q];
      if (!isSameGame(level, *keeper, *candidate)) continue;
      const bool keeperGoes = chooseCopyToDelete(level, *keeper, *candidate) == DeletedCopy::Keeper;
      const uint32_t number = keeperGoes ? keeper->gameNumber : candidate->gameNumber;
      reported = true;
      if (text) {
        char* out = text->room(kPairLineMost);
        if (!out) {
          text->outOfMemory = true;
          return written;
        }
        text->wrote(putPair(out, *keeper, *candidate, number));
      }
      numbers[written++] = number;
      if (keeperGoes) keeper = candidate;
    }
    // The last pair line's room holds the separator too.
    if (reported && text && end + 1 < count)
      text->wrote(putText(text->room(kSeparator.size()), kSeparator));
    p = end;
  }
  return written;
}

// The places where the ranges of the sorted index begin, each moved
// forward to the start of a run, and `count` at the end. The first range is
// a quarter of the others, so that the calling thread starts writing soon.
// Entry k of the index is slots[order[k]].
std::vector<size_t> rangeBounds(const SignatureEntry* slots, const uint32_t* order, uint32_t count,
                                unsigned threads) {
  const uint32_t ranges = uint32_t(std::min<uint64_t>(
      count, std::max<uint64_t>(uint64_t(threads) * kRangesPerThread, count / kRangeEntries + 1)));
  auto line = [&](size_t k) { return slots[order[k]].mainLineCrc; };
  std::vector<size_t> bounds(ranges + 1);
  for (uint32_t j = 0; j <= ranges; ++j) {
    size_t p = j == 0 ? 0 : size_t(uint64_t(count) * (4 * j - 3) / (4 * ranges - 3));
    while (p > 0 && p < count && line(p) == line(p - 1)) ++p;
    bounds[j] = p;
  }
  return bounds;
}

// Puts entries [from, to) of the sorted index in place: sorted[k] =
// slots[order[k]].
void gather(const SignatureEntry* slots, const uint32_t* order, size_t from, size_t to,
            SignatureEntry* sorted) {
  // The slots are met at random: fetch ahead.
  constexpr size_t kAhead = 64;
  for (size_t k = from; k < to; ++k) {
    if (k + kAhead < to) __builtin_prefetch(&slots[order[k + kAhead]]);
    sorted[k] = slots[order[k]];
  }
}

}  // namespace

bool isSameGame(DuplicateLevel level, const SignatureEntry& keeper, const SignatureEntry& candidate) {
  if (keeper.mainLineCrc != candidate.mainLineCrc) return false;
  switch (level) {
    case DuplicateLevel::Conservative:
      return keeper.fullCrc == candidate.fullCrc && keeper.year == candidate.year;
    case DuplicateLevel::Liberal:
      return keeper.year == candidate.year &&
             (keeper.fullCrc == candidate.fullCrc || isBare(keeper) || isBare(candidate));
    case DuplicateLevel::Radical:
      return true;
  }
  return false;
}

DeletedCopy chooseCopyToDelete(DuplicateLevel level, const SignatureEntry& keeper,
                               const SignatureEntry& candidate) {
  if (level == DuplicateLevel::Liberal && keeper.fullCrc != candidate.fullCrc)
    return isBare(keeper) ? DeletedCopy::Keeper : DeletedCopy::Candidate;
  if (level == DuplicateLevel::Radical)
    return candidate.score > keeper.score ? DeletedCopy::Keeper : DeletedCopy::Candidate;
  // Conservative, and liberal with equal blocks: the weaker copy goes, and
  // of two equal ones the later game.
  if (keeper.score != candidate.score)
    return keeper.score < candidate.score ? DeletedCopy::Keeper : DeletedCopy::Candidate;
  return keeper.gameNumber > candidate.gameNumber ? DeletedCopy::Keeper : DeletedCopy::Candidate;
}

namespace {

// The walk's ranges through the ordered hand-off: each gathered, compared
// and formatted on some thread, its report lines written and its numbers
// appended in order on the calling thread.
WalkResult walkRanges(gamebase::RunContext& context, unsigned threads, DuplicateLevel level,
                      const SignatureEntry* slots, const uint32_t* order, uint32_t count,
                      uint32_t* deleteList, FILE* report) {
  WalkResult result;
  const std::vector<size_t> bounds = rangeBounds(slots, order, count, threads);
  gamebase::HandoffPlan plan;
  plan.items = uint32_t(bounds.size() - 1);
  plan.threads = threads;
  plan.slots = threads > 1 ? kRangesPerThread * threads : 1;
  std::vector<RangeOutput> outputs(plan.slots);
  // One block for the gathered index and the slots' report lines.
  const size_t indexBytes = (size_t(count) * sizeof(SignatureEntry) + 63) & ~size_t(63);
  gamebase::LargeBlock room;
  if (!room.allocateUninitialized(indexBytes + (report ? plan.slots * kSlotText : 0),
                                  &context.memory())) {
    result.outOfMemory = true;
    return result;
  }
  SignatureEntry* const sorted = static_cast<SignatureEntry*>(room.data());
  char* const text = static_cast<char*>(room.data()) + indexBytes;
  // Range j writes its numbers at the place of its first entry: it finds at
  // most one per entry, so it reaches no other range's place (nor, in
  // `order`, any place not gathered yet), and the numbers taken in order
  // move down to the end of the list so far.
  gamebase::handOffInOrder(
      context, plan,
      [&](uint32_t j, unsigned slot, unsigned) {
        gather(slots, order, bounds[j], bounds[j + 1], sorted);
        RangeOutput& out = outputs[slot];
        out.start(text + slot * kSlotText, kSlotText);
        out.numbers = findInRange(level, sorted, count, bounds[j], bounds[j + 1],
                                  deleteList + bounds[j], report ? &out : nullptr);
      },
      [&](uint32_t j, unsigned slot) {
        const RangeOutput& out = outputs[slot];
        result.outOfMemory = result.outOfMemory || out.outOfMemory;
        if (result.outOfMemory) return;
        if (report && !out.text().empty())
          std::fwrite(out.text().data(), 1, out.text().size(), report);
        std::memmove(deleteList + result.found, deleteList + bounds[j], out.numbers * sizeof(uint32_t));
        result.found += out.numbers;
      });
  if (result.outOfMemory) result.found = 0;
  return result;
}

}  // namespace

WalkResult findDuplicates(gamebase::RunContext& context, unsigned threads, DuplicateLevel level,
                          const SignatureEntry* slots, const uint32_t* order, uint32_t count,
                          uint32_t* deleteList, FILE* report) {
  if (count == 0) return {};
  threads = std::max(1u, std::min(threads, context.threads()));
  // The walk's memory goes back to the run's before the count takes some.
  const WalkResult result =
      walkRanges(context, threads, level, slots, order, count, deleteList, report);
  if (!result.outOfMemory) printNumberedLines(context, threads, result.found, "", nullptr, "  \r");
  return result;
}

void sortGameNumbers(gamebase::RunContext& context, unsigned threads, uint32_t* numbers,
                     uint32_t count) {
  // A number is its own key. Without the sort's working memory, std::sort
  // does it in place.
  auto fill = [](gamebase::SortEntry* entries, size_t n, unsigned) {
    for (size_t k = 0; k < n; ++k) entries[k].key = entries[k].item;
  };
  if (count < kSortedAlone || !gamebase::sortStable(context, threads, numbers, count, 1, fill))
    std::sort(numbers, numbers + count);
}

}  // namespace twinhunt
