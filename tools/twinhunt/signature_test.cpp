#include "signature.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "crc.h"
#include "database_writer.h"
#include "game_database.h"
#include "main_line.h"
#include "score.h"
#include "record_encoder.h"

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
  Bytes text(players.begin(), players.end());
  Bytes plain = moves;
  const Bytes notes(annotation, 0x5A);
  std::string stored;
  gamebase::encodeRecord(h, {text.data(), false, plain.data(), false, notes.data()}, stored);
  StoredGame g;
  g.bytes.assign(stored.begin(), stored.end());
  g.record.bytes = g.bytes.data();
  g.record.length = uint32_t(g.bytes.size());
  g.record.header.loadStored(g.bytes.data());
  return g;
}

uint32_t crcOf(const Bytes& b) { return signatureCrc(b.data(), b.size()); }

TEST(SignatureOf, MainLineLeavesOutVariationsAndCommentMarks) {
  std::vector<uint8_t> work(kMoveWorkArea);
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

// The scan enters the usable games at their places and lists those places
// in order; a build again in the same process (a test or a fuzzer runs the
// program twice) holds the new build's counts only.
TEST(SignatureIndex, EntersUsableGamesAtTheirPlacesOnAnyNumberOfThreads) {
  char pattern[] = "/tmp/twinhunt-signature-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // Every fifth game deleted, every seventh with a spoilt checksum: enough
  // games for several threads and for blocks of the count.
  const uint32_t games = 20000;
  {
    gamebase::DatabaseWriter writer;
    ASSERT_TRUE(writer.create(dir + "/DB.CBF", dir + "/DB.CBI"));
    for (uint32_t k = 0; k < games; ++k) {
      StoredGame g = storedGame({uint8_t(k % 100), uint8_t(k / 100 % 100), 40}, 1990 + k % 3, 0);
      gamebase::GameHeader h = g.record.header;
      if (k % 5 == 1) h.setDeleted();
      h.setChecksum();
      if (k % 7 == 2) h.bytes[13] ^= 0x5A;
      h.scramble();
      std::copy_n(h.bytes, gamebase::kHeaderBytes, g.bytes.begin());
      writer.appendRecord(g.bytes.data(), uint32_t(g.bytes.size()));
    }
    ASSERT_TRUE(writer.finish());
  }
  gamebase::GameDatabase db;
  ASSERT_TRUE(db.open(dir + "/DB", gamebase::Access::Read, gamebase::Visits::InOrder));
  std::vector<uint32_t> expected;
  for (uint32_t k = 0; k < games; ++k) {
    gamebase::RecordView game;
    ASSERT_EQ(db.locate(k, game), gamebase::GameDamage::None);
    if (game.header.checksumValid() && !game.header.isDeleted()) expected.push_back(k);
  }
  ASSERT_LT(expected.size(), games * 7 / 10);
  for (unsigned threads : {1u, 3u, 8u}) {
    gamebase::RunContext::Settings settings;
    settings.threads = threads;
    settings.threadsChosen = true;
    gamebase::RunContext context(settings);
    // Built twice: the second build holds its own counts only.
    SignatureIndex index;
    for (int build = 0; build < 2; ++build) {
      testing::internal::CaptureStderr();
      ASSERT_TRUE(buildSignatureIndex(context, db, ScoreWeights{}, index));
      testing::internal::GetCapturedStderr();
    }
    ASSERT_EQ(index.slotCount, games);
    ASSERT_EQ(index.entryCount, expected.size()) << threads << " threads";
    EXPECT_EQ(index.skippedDeleted + index.skippedChecksum + index.entryCount, games);
    EXPECT_EQ(std::vector<uint32_t>(index.entered.data(), index.entered.data() + index.entryCount),
              expected) << threads << " threads";
    for (uint32_t k : expected) {
      gamebase::RecordView game;
      db.locate(k, game);
      std::vector<uint8_t> work(kMoveWorkArea);
      const SignatureEntry e = signatureOf(game, k + 1, ScoreWeights{}, work.data());
      ASSERT_EQ(std::memcmp(&index.slots[k], &e, sizeof e), 0) << k;
    }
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

// Each field compares byte by byte from its least significant byte: a
// checksum or game number with a larger low byte sorts later, however small
// the number.
TEST(SignatureOrder, FollowsTheByteImagesNotTheNumbers) {
  std::vector<SignatureEntry> slots(512);
  for (uint32_t k = 0; k < slots.size(); ++k) slots[k] = entry(7, 7, k + 1);
  slots[2] = entry(0x01000000, 0, 3);
  slots[3] = entry(0x00000001, 0, 4);
  slots[4] = entry(5, 0xFF000000, 5);
  slots[5] = entry(5, 0x00000100, 6);
  std::vector<uint32_t> order = {0, 1, 2, 3, 4, 5, 255, 511};  // games 1, 2, 256 and 512 alike
  gamebase::RunContext context(gamebase::RunContext::Settings{});
  ASSERT_TRUE(sortSignatureIndex(context, 1, slots.data(), order.data(), uint32_t(order.size())));
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 3, 4, 5, 255, 511, 0, 1}));
}

// Entries whose checksums come from small sets, so that runs of equal main
// lines and ties in both checksums are common; entry k is game k + 1's, as
// the scan leaves them.
std::vector<SignatureEntry> crowdedEntries(uint32_t count) {
  std::vector<SignatureEntry> entries;
  uint64_t state = 42;
  auto next = [&] { return uint32_t((state = state * 6364136223846793005ull + 1442695040888963407ull) >> 33); };
  const uint32_t mains[] = {0x00000001, 0x01000000, 0x0100FF00, 0xFF000001, 0x12345678};
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t main = (k % 3 == 0) ? mains[next() % 5] : next();
    entries.push_back(entry(main, next() % 4 << 24, k + 1, int16_t(next()),
                            uint16_t(next() % 3 ? 1990 : 0)));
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
    std::vector<uint32_t> entered;
    std::vector<SignatureEntry> expected;
    for (uint32_t k = 0; k < original.size(); ++k) {
      if (sameImage(original[k], SignatureEntry{})) continue;
      entered.push_back(k);
      expected.push_back(original[k]);
    }
    std::sort(expected.begin(), expected.end(), imageBefore);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      gamebase::RunContext::Settings settings;
      settings.threads = threads;
      gamebase::RunContext context(settings);
      std::vector<uint32_t> order = entered;
      ASSERT_TRUE(sortSignatureIndex(context, threads, original.data(), order.data(),
                                     uint32_t(order.size())));
      std::vector<SignatureEntry> sorted;
      for (uint32_t k : order) sorted.push_back(original[k]);
      ASSERT_TRUE(std::equal(sorted.begin(), sorted.end(), expected.begin(), sameImage))
          << order.size() << " entries, " << threads << " threads";
    }
  }
}

// Blocks drawn from the bytes that matter: markers, commented and plain
// moves; `style` 1 keeps to plain moves, 2 closes every variation, nesting
// up to `deepest`.
Bytes movesOf(uint32_t& seed, size_t length, int style, unsigned deepest = 6) {
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  static const uint8_t alphabet[] = {255, 255, 128, 128, 5, 0x85, 0x7F, 0xFE, 0x81, 0x00};
  Bytes block;
  unsigned depth = 0;
  while (block.size() + (style == 2 ? depth : 0) < length) {
    uint8_t b = alphabet[next() % sizeof alphabet];
    if (style == 1) b &= 0x7F;
    if (style == 2 && ((b == 255 && depth >= deepest) || (b == 128 && depth == 0))) b = 0x85;
    depth += b == 255 ? 1 : 0;
    depth -= b == 128 ? 1 : 0;
    block.push_back(b);
  }
  if (style == 2) block.insert(block.end(), depth, 128);
  return block;
}

// TWINHUNT's two checksums, worked out side by side, against the library's
// plain descrambling and main line and the checksum of each: blocks of every
// short length and the longest, unbalanced, balanced and nested past what a
// byte counts.
TEST(MoveChecksums, AreThoseOfTheBlockAndOfItsMainLine) {
  uint32_t seed = 99;
  std::vector<Bytes> blocks;
  for (size_t n = 0; n <= 80; ++n)
    for (int style = 0; style < 3; ++style) blocks.push_back(movesOf(seed, n, style));
  for (size_t n : {255u, 256u, 257u, 1000u, 65534u, 65535u})
    for (int style = 0; style < 3; ++style) blocks.push_back(movesOf(seed, n, style));
  for (int k = 0; k < 300; ++k) blocks.push_back(movesOf(seed, 200 + k, 2, 300));
  Bytes deep(130, 255);
  deep.resize(260, 128);
  blocks.push_back(deep);
  std::vector<uint8_t> work(kMoveWorkArea);
  for (const Bytes& moves : blocks) {
    const StoredGame g = storedGame(moves, 1990, 0);
    Bytes plain(moves.size() + 1);
    std::copy(moves.begin(), moves.end(), plain.begin());
    plain.resize(gamebase::reference::extractMainLine(plain.data(), unsigned(moves.size())));
    const MoveChecksums sums = moveChecksums(g.record, work.data());
    ASSERT_EQ(sums.full, crcOf(moves)) << moves.size() << " bytes";
    ASSERT_EQ(sums.mainLine, crcOf(plain)) << moves.size() << " bytes";
  }
}

}  // namespace
}  // namespace twinhunt
