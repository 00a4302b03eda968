#include "duplicates.h"

#include "console_batch.h"

namespace twinhunt {

namespace {

bool isBare(const SignatureEntry& e) { return e.fullCrc == e.mainLineCrc; }

// A score as printed in the report: widened with its sign to 32 bits and
// shown unsigned.
unsigned reportedScore(int16_t score) { return uint32_t(int32_t(score)); }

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
        if (report)
          std::fprintf(report, "%lu (%u) vs %lu (%u) Delete %lu\n",
                       static_cast<unsigned long>(keeper->gameNumber), reportedScore(keeper->score),
                       static_cast<unsigned long>(candidate->gameNumber),
                       reportedScore(candidate->score), static_cast<unsigned long>(doomed));
        counter.countLine(found + 1);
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
