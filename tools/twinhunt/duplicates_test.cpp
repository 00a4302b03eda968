#include "duplicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace twinhunt {
namespace {

constexpr uint32_t M = 0x11111111;   // the shared main line
constexpr uint32_t F = 0x22222222;   // a block with variations or comments
constexpr uint32_t F2 = 0x33333333;  // another such block

SignatureEntry entry(uint32_t main, uint32_t full, uint32_t number, int16_t score, uint16_t year) {
  return SignatureEntry{main, full, number, score, year};
}

constexpr int kNotCopies = -1;

TEST(PairRules, EachLevelDecidesWhetherAndWhichCopyGoes) {
  struct Case {
    const char* what;
    SignatureEntry keeper, candidate;
    int conservative, liberal, radical;  // the game deleted, or kNotCopies
  };
  const Case cases[] = {
      {"a variation added to a bare copy", entry(M, M, 1, 10, 1990), entry(M, F, 2, 13, 1990),
       kNotCopies, 1, 1},
      {"the same, annotated copy first", entry(M, F, 2, 13, 1990), entry(M, M, 1, 10, 1990),
       kNotCopies, 1, 1},
      {"the bare copy goes under liberal even with the higher score", entry(M, F, 1, 5, 1990),
       entry(M, M, 2, 50, 1990), kNotCopies, 2, 1},
      {"different years", entry(M, M, 1, 10, 1990), entry(M, M, 2, 10, 0), kNotCopies,
       kNotCopies, 2},
      {"two different annotations", entry(M, F, 1, 10, 1990), entry(M, F2, 2, 10, 1990),
       kNotCopies, kNotCopies, 2},
      {"equal copies, equal scores, higher number first", entry(M, F, 40, 7, 1990),
       entry(M, F, 12, 7, 1990), 40, 40, 12},
      {"equal copies, equal scores, lower number first", entry(M, F, 12, 7, 1990),
       entry(M, F, 40, 7, 1990), 40, 40, 40},
      {"the lower score goes", entry(M, M, 3, 20, 1990), entry(M, M, 4, 21, 1990), 3, 3, 3},
      {"negative scores compare as signed", entry(M, M, 3, -3, 0), entry(M, M, 4, 2, 0), 3, 3, 3},
      {"a higher keeper stays", entry(M, M, 3, 2, 0), entry(M, M, 4, -3, 0), 4, 4, 4},
  };
  for (const Case& c : cases) {
    const DuplicateLevel levels[] = {DuplicateLevel::Conservative, DuplicateLevel::Liberal,
                                     DuplicateLevel::Radical};
    const int expected[] = {c.conservative, c.liberal, c.radical};
    for (int l = 0; l < 3; ++l) {
      bool same = isSameGame(levels[l], c.keeper, c.candidate);
      ASSERT_EQ(same, expected[l] != kNotCopies) << c.what << ", level " << l;
      if (!same) continue;
      DeletedCopy doomed = chooseCopyToDelete(levels[l], c.keeper, c.candidate);
      uint32_t number = doomed == DeletedCopy::Keeper ? c.keeper.gameNumber : c.candidate.gameNumber;
      EXPECT_EQ(int(number), expected[l]) << c.what << ", level " << l;
    }
  }
}

gamebase::RunContext::Settings threadsOf(unsigned threads) {
  gamebase::RunContext::Settings settings;
  settings.threads = threads;
  settings.threadsChosen = true;
  return settings;
}

// The report of the walk; its console lines (the running count) go to
// `console` when given.
std::string walk(DuplicateLevel level, const std::vector<SignatureEntry>& entries,
                 std::vector<uint32_t>& deleted, unsigned threads = 1,
                 std::string* console = nullptr) {
  gamebase::RunContext context(threadsOf(threads));
  // The entries in reverse order in their slots, so that the walk meets
  // them through the order; the games to delete take the order's places, as
  // the program has them.
  const uint32_t count = uint32_t(entries.size());
  const std::vector<SignatureEntry> slots(entries.rbegin(), entries.rend());
  deleted.resize(count);
  for (uint32_t k = 0; k < count; ++k) deleted[k] = count - 1 - k;
  FILE* report = std::tmpfile();
  if (console) testing::internal::CaptureStderr();
  const WalkResult result =
      findDuplicates(context, threads, level, slots.data(), deleted.data(), count, deleted.data(), report);
  if (console) *console = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(result.outOfMemory);
  deleted.resize(result.found);
  std::rewind(report);
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, report)) > 0) text.append(buffer, n);
  std::fclose(report);
  return text;
}

TEST(DuplicateWalk, CandidatesMeetOnlyTheKeeper) {
  // X differs from Y and Z, which are copies of each other: no pair, since
  // each is compared with X alone.
  std::vector<uint32_t> deleted;
  std::string report = walk(DuplicateLevel::Conservative,
                            {entry(M, F, 1, 0, 1990), entry(M, F2, 2, 0, 1990), entry(M, F2, 3, 0, 1990)},
                            deleted);
  EXPECT_TRUE(deleted.empty());
  EXPECT_EQ(report, "");
}

TEST(DuplicateWalk, ReportsPairsAndSeparatesRunsThatHadThem) {
  std::vector<uint32_t> deleted;
  std::string report = walk(DuplicateLevel::Radical,
                            {
                                entry(1, 1, 5, -1, 0),   // loses to game 3
                                entry(1, 1, 3, 4, 0),    // becomes the keeper
                                entry(1, 9, 9, 4, 0),    // equal score: the candidate goes
                                entry(2, 2, 6, 0, 0),    // a run of one
                                entry(3, 3, 7, 0, 0),
                                entry(3, 3, 8, 0, 0),    // the last pair ends the walk
                            },
                            deleted);
  EXPECT_EQ(report,
            "5 (4294967295) vs 3 (4) Delete 5\n"
            "3 (4) vs 9 (4) Delete 9\n"
            "-------------------------------\n"
            "7 (0) vs 8 (0) Delete 8\n");
  EXPECT_EQ(deleted, (std::vector<uint32_t>{5, 9, 8}));
}

TEST(DuplicateWalk, NoSeparatorWhenOnlyTheLastEntryFollows) {
  std::vector<uint32_t> deleted;
  const SignatureEntry pair[] = {entry(1, 1, 1, 0, 0), entry(1, 1, 2, 0, 0)};
  EXPECT_EQ(walk(DuplicateLevel::Radical, {pair[0], pair[1], entry(2, 2, 3, 0, 0)}, deleted),
            "1 (0) vs 2 (0) Delete 2\n");
  EXPECT_EQ(walk(DuplicateLevel::Radical,
                 {pair[0], pair[1], entry(2, 2, 3, 0, 0), entry(4, 4, 4, 0, 0)}, deleted),
            "1 (0) vs 2 (0) Delete 2\n-------------------------------\n");
}

TEST(DuplicateWalk, ManyThreadsFindWhatOneFinds) {
  // Runs of up to 40 entries over several pieces of the index, some of them
  // across a piece's border, with mixed blocks, years and scores; enough of
  // them at the radical level that several threads print the running count
  // beside the report.
  std::vector<SignatureEntry> entries;
  uint64_t state = 7;
  auto next = [&] { return uint32_t((state = state * 6364136223846793005ull + 1) >> 35); };
  for (uint32_t main = 1; entries.size() < 400000; ++main) {
    const uint32_t size = next() % 3 ? 1 + next() % 4 : 20 + next() % 21;
    for (uint32_t k = 0; k < size; ++k)
      entries.push_back(entry(main, next() % 3 ? main : main + next() % 2 + 1,
                              uint32_t(entries.size() + 1), int16_t(next() % 5),
                              uint16_t(1990 + next() % 2)));
  }
  for (DuplicateLevel level :
       {DuplicateLevel::Conservative, DuplicateLevel::Liberal, DuplicateLevel::Radical}) {
    std::vector<uint32_t> one, many;
    std::string count, manyCount;
    const std::string expected = walk(level, entries, one, 1, &count);
    ASSERT_FALSE(one.empty());
    // The running count as printf prints it, a line per game found.
    std::string printed;
    for (size_t k = 1; k <= one.size(); ++k) {
      char line[32];
      printed.append(line, size_t(std::snprintf(line, sizeof line, "%lu  \r", static_cast<unsigned long>(k))));
    }
    EXPECT_TRUE(count == printed);
    if (level == DuplicateLevel::Radical) {
      ASSERT_GT(one.size(), 300000u);
    }
    for (unsigned threads : {2u, 3u, 8u}) {
      EXPECT_EQ(walk(level, entries, many, threads, &manyCount), expected) << threads << " threads";
      EXPECT_EQ(many, one) << threads << " threads";
      EXPECT_TRUE(manyCount == count) << threads << " threads";
    }
  }
}

TEST(GameNumberSort, SortsLikeStdSort) {
  struct Case {
    uint32_t count;
    uint32_t largest;
  };
  // Small lists, lists for one thread and for several; and two in which a
  // number comes twice.
  for (Case c : {Case{0, 10}, Case{1000, 5000}, Case{100000, 300000}, Case{200000, 200000},
                 Case{1200000, 1300000}, Case{9000, 20000}, Case{1100000, 1100000}}) {
    // Distinct numbers from 1 .. largest in a shuffled order.
    std::vector<uint32_t> numbers;
    for (uint32_t k = 0; k < c.count; ++k) numbers.push_back(c.largest - uint32_t(uint64_t(k) * c.largest / c.count));
    if (c.count == 9000 || c.count == 1100000) numbers[10] = numbers[20];
    uint64_t state = 3;
    for (size_t k = numbers.size(); k > 1; --k) {
      state = state * 6364136223846793005ull + 1;
      std::swap(numbers[k - 1], numbers[(state >> 33) % k]);
    }
    std::vector<uint32_t> expected = numbers;
    std::sort(expected.begin(), expected.end());
    for (unsigned threads : {1u, 3u, 8u}) {
      gamebase::RunContext context(threadsOf(threads));
      std::vector<uint32_t> sorted = numbers;
      sortGameNumbers(context, threads, sorted.data(), c.count);
      EXPECT_EQ(sorted, expected) << c.count << " numbers, " << threads << " threads";
    }
  }
}

TEST(DuplicateWalk, NoEntriesOrOneEntryFindNothing) {
  std::vector<uint32_t> deleted;
  EXPECT_EQ(walk(DuplicateLevel::Radical, {}, deleted), "");
  EXPECT_EQ(walk(DuplicateLevel::Radical, {entry(1, 1, 1, 0, 0)}, deleted), "");
  EXPECT_TRUE(deleted.empty());
}

}  // namespace
}  // namespace twinhunt
