#include "main_line.h"
#include "scrambles.h"
#include "signature.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "crc.h"
#include "database_writer.h"
#include "game_database.h"
#include "score.h"

namespace twinhunt {
namespace {

using Bytes = std::vector<uint8_t>;

// A stored record held in memory, located as the database would locate it.
struct StoredGame {
  Bytes bytes;
  gamebase::RecordView record;
};

StoredGame storedGame(const Bytes& moves, unsigned year, unsigned annotation) {
  gamebase::GameHeader h;
  h.setYear(year);
  h.setResult(1);
  h.setMoveBlockLength(unsigned(moves.size()));
  h.bytes[12] = uint8_t(moves.size() / 2);
  std::string players = "Short,N-Timman,J";
  h.setPlayersLength(unsigned(players.size()));
  h.setAnnotationLength(annotation);
  h.setChecksum();
  StoredGame g;
  gamebase::GameHeader stored = h;
  stored.scramble();
  g.bytes.assign(stored.bytes, stored.bytes + 14);
  Bytes text(players.begin(), players.end());
  gamebase::scrambleText(h, text.data());
  g.bytes.insert(g.bytes.end(), text.begin(), text.end());
  Bytes scrambled = moves;
  gamebase::scrambleMoves(h, scrambled.data());
  g.bytes.insert(g.bytes.end(), scrambled.begin(), scrambled.end());
  g.bytes.resize(g.bytes.size() + annotation, 0x5A);
  g.record.bytes = g.bytes.data();
  g.record.length = uint32_t(g.bytes.size());
  g.record.header = h;
  return g;
}

uint32_t crcOf(const Bytes& b) { return signatureCrc(b.data(), b.size()); }

TEST(SignatureOf, MainLineLeavesOutVariationsAndCommentMarks) {
  static std::vector<uint8_t> work(kMoveWorkArea);
  const Bytes annotatedMoves = {10, 255, 20, 0x95, 255, 7, 128, 128, 0x9E, 40, 255, 1, 128};
  StoredGame annotated = storedGame(annotatedMoves, 1990, 12);
  const Bytes before = annotated.bytes;
  StoredGame plain = storedGame({10, 30, 40}, 1985, 0);

  SignatureEntry a = signatureOf(annotated.record, 7, ScoreWeights{}, work.data());
  SignatureEntry p = signatureOf(plain.record, 8, ScoreWeights{}, work.data());

  EXPECT_EQ(a.fullCrc, crcOf(annotatedMoves));
  EXPECT_EQ(a.mainLineCrc, crcOf({10, 30, 40}));
  EXPECT_EQ(p.mainLineCrc, a.mainLineCrc);
  EXPECT_EQ(p.fullCrc, p.mainLineCrc);
  EXPECT_EQ(annotated.bytes, before);
  EXPECT_EQ(a.gameNumber, 7u);
  EXPECT_EQ(a.year, 1990u);
  EXPECT_EQ(p.year, 1985u);
  EXPECT_EQ(a.score, gameScore(annotated.record.header, ScoreWeights{}));

  // Unbalanced marks stay where the strip leaves them; only comment bits go.
  SignatureEntry u = signatureOf(storedGame({10, 128, 0xA0, 255}, 0, 0).record, 9,
                                 ScoreWeights{}, work.data());
  EXPECT_EQ(u.fullCrc, crcOf({10, 128, 0xA0, 255}));
  EXPECT_EQ(u.mainLineCrc, crcOf({10, 128, 0x20, 255}));
  EXPECT_EQ(u.year, 0u);
}

// A program's run may be called again in the same process (a test or a
// fuzzer does so): an index built again holds the new build's counts only,
// never the sum with the earlier ones, which would claim entries it lacks.
TEST(SignatureIndex, ABuildStartsFromEmptyCounts) {
  char pattern[] = "/tmp/twinhunt-signature-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    gamebase::DatabaseWriter writer;
    ASSERT_TRUE(writer.create(dir + "/DB.CBF", dir + "/DB.CBI"));
    for (unsigned year : {1990u, 1991u, 1992u}) {
      const StoredGame g = storedGame({10, 30, 40}, year, 0);
      writer.appendRecord(g.bytes.data(), uint32_t(g.bytes.size()));
    }
    ASSERT_TRUE(writer.finish());
  }
  gamebase::GameDatabase db;
  ASSERT_TRUE(db.open(dir + "/DB", gamebase::Access::Read, gamebase::Visits::InOrder));
  SignatureIndex index;
  for (int build = 0; build < 2; ++build) {
    testing::internal::CaptureStderr();
    gamebase::RunContext context(gamebase::RunContext::Settings{});
    buildSignatureIndex(context, db, ScoreWeights{}, index);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(index.slotCount, 3u) << build;
    EXPECT_EQ(index.entryCount, 3u) << build;
    uint32_t lead = 0;
    for (uint32_t c : index.leadCounts) lead += c;
    EXPECT_EQ(lead, 3u) << build;
  }
  db.close();
  std::remove((dir + "/DB.CBF").c_str());
  std::remove((dir + "/DB.CBI").c_str());
  ::rmdir(dir.c_str());
}

SignatureEntry entry(uint32_t main, uint32_t full, uint32_t number, int16_t score = 0,
                     uint16_t year = 0) {
  return SignatureEntry{main, full, number, score, year};
}

bool imageBefore(const SignatureEntry& a, const SignatureEntry& b) {
  return std::memcmp(&a, &b, sizeof a) < 0;
}

TEST(SignatureOrder, FollowsTheByteImagesNotTheNumbers) {
  EXPECT_TRUE(signatureBefore(entry(0x01000000, 0, 1), entry(0x00000001, 0, 1)));
  EXPECT_TRUE(signatureBefore(entry(5, 0xFF000000, 1), entry(5, 0x00000100, 1)));
  EXPECT_TRUE(signatureBefore(entry(5, 6, 256), entry(5, 6, 1)));
  EXPECT_TRUE(signatureBefore(entry(5, 6, 1, 256), entry(5, 6, 1, 1)));
  EXPECT_TRUE(signatureBefore(entry(5, 6, 1, 1), entry(5, 6, 1, -1)));
  EXPECT_TRUE(signatureBefore(entry(5, 6, 1, 1, 1990), entry(5, 6, 1, 1, 1772)));  // C6 07 < EC 06
  EXPECT_FALSE(signatureBefore(entry(5, 6, 1, 1, 1990), entry(5, 6, 1, 1, 1990)));
}

// Entries whose fields come from small sets, so that runs of equal main lines
// and ties in the leading fields are common.
std::vector<SignatureEntry> crowdedEntries(uint32_t count) {
  std::vector<SignatureEntry> entries;
  uint64_t state = 42;
  auto next = [&] { return uint32_t((state = state * 6364136223846793005ull + 1442695040888963407ull) >> 33); };
  const uint32_t mains[] = {0x00000001, 0x01000000, 0x0100FF00, 0xFF000001, 0x12345678};
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t main = (k % 3 == 0) ? mains[next() % 5] : next();
    entries.push_back(entry(main, next() % 4 << 24, count - k + (next() % 2) * 0x1000000,
                            int16_t(next()), uint16_t(next() % 3 ? 1990 : 0)));
  }
  return entries;
}

TEST(SignatureOrder, SortingMatchesAComparisonOfTheByteImages) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP();
  auto sameImage = [](const SignatureEntry& a, const SignatureEntry& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  // Small ones sort on one thread; the large ones are split among threads.
  // The last index has one main line throughout, so every bucket but one is
  // empty until the full checksums are reached.
  std::vector<std::vector<SignatureEntry>> indexes;
  for (uint32_t count : {0u, 1u, 1000u, 70000u, 300000u}) indexes.push_back(crowdedEntries(count));
  indexes.push_back(crowdedEntries(100000));
  for (SignatureEntry& e : indexes.back()) e.mainLineCrc = 0x12345678;
  // The places of games without an entry are all zeros, scattered among the
  // others; they sort first.
  for (uint32_t count : {50u, 5000u, 120000u}) {
    indexes.push_back(crowdedEntries(count));
    for (size_t k = 0; k < count; k += 1 + k % 7) indexes.back()[k] = SignatureEntry{};
  }
  for (const std::vector<SignatureEntry>& original : indexes) {
    std::vector<SignatureEntry> expected = original;
    std::sort(expected.begin(), expected.end(), imageBefore);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      std::vector<SignatureEntry> entries = original;
      sortSignatureIndex(entries.data(), uint32_t(entries.size()), threads);
      ASSERT_TRUE(std::equal(entries.begin(), entries.end(), expected.begin(), sameImage))
          << entries.size() << " entries, " << threads << " threads";
      // The same with the first count handed in, as the scan makes it, and
      // sorted in place as a large index is.
      std::array<uint32_t, 256> leadCounts{};
      for (const SignatureEntry& e : original)
        if (!sameImage(e, SignatureEntry{})) ++leadCounts[e.mainLineCrc & 0xFF];
      entries = original;
      gamebase::WorkerPool pool(threads, false);
      sortSignatureIndex(entries.data(), uint32_t(entries.size()), pool, leadCounts, 0);
      ASSERT_TRUE(std::equal(entries.begin(), entries.end(), expected.begin(), sameImage))
          << entries.size() << " entries, " << threads << " threads, counts given, in place";
    }
  }
  sortSignatureIndex(nullptr, 0);  // an empty index has no storage at all
}

}  // namespace
}  // namespace twinhunt
