#include "duplicates.h"

#include <algorithm>

#include "console_batch.h"

namespace twinhunt {

namespace {

bool isBare(const SignatureEntry& e) { return e.fullCrc == e.mainLineCrc; }

// A score as printed in the report: widened with its sign to 32 bits and
// shown unsigned.
uint32_t reportedScore(int16_t score) { return uint32_t(int32_t(score)); }

// Writes "%lu (%u) vs %lu (%u) Delete %lu\n" for a pair; formatted by hand,
// since a large database reports many thousands of pairs.
void writePair(FILE* report, const SignatureEntry& keeper, const SignatureEntry& candidate,
               uint32_t doomed) {
  char line[96];
  char* p = appendDecimal(line, keeper.gameNumber);
  p = std::copy_n(" (", 2, p);
  p = appendDecimal(p, reportedScore(keeper.score));
  p = std::copy_n(") vs ", 5, p);
  p = appendDecimal(p, candidate.gameNumber);
  p = std::copy_n(" (", 2, p);
  p = appendDecimal(p, reportedScore(candidate.score));
  p = std::copy_n(") Delete ", 9, p);
  p = appendDecimal(p, doomed);
  *p++ = '\n';
  std::fwrite(line, 1, size_t(p - line), report);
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

uint32_t findDuplicates(DuplicateLevel level, const SignatureEntry* entries, uint32_t count,
                        uint32_t* deleteList, FILE* report) {
  uint32_t found = 0;
  if (count == 0) return 0;
  ConsoleBatch counter;
  const SignatureEntry* keeper = &entries[0];
  uint32_t p = 1;
  bool reported = false;
  while (p < count) {
    if (reported && report) std::fputs("-------------------------------\n", report);
    const SignatureEntry* candidate = &entries[p++];
    reported = false;
    while (candidate->mainLineCrc == keeper->mainLineCrc) {
      if (isSameGame(level, *keeper, *candidate)) {
        bool keeperGoes = chooseCopyToDelete(level, *keeper, *candidate) == DeletedCopy::Keeper;
        uint32_t doomed = keeperGoes ? keeper->gameNumber : candidate->gameNumber;
        reported = true;
        if (report) writePair(report, *keeper, *candidate, doomed);
        counter.add("", found + 1, "  \r");
        deleteList[found++] = doomed;
        if (keeperGoes) keeper = candidate;
      }
      if (p == count) return found;
      candidate = &entries[p++];
    }
    keeper = candidate;
  }
  return found;
}

}  // namespace twinhunt
