#include "record_recovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "database_writer.h"
#include "record_view.h"
#include "record_encoder.h"

namespace {

using gamebase::Recovery;
using gamebase::RecoveryInput;
using Bytes = std::vector<uint8_t>;

// A record of the known list: its text, move and annotation lengths and
// contents follow from `seed`.
Bytes makeRecord(unsigned seed, unsigned moves = 0, unsigned annotation = 0) {
  std::mt19937 random(seed);
  gamebase::GameHeader h;
  h.setYear(1950 + seed % 70);
  h.setResult(seed % 3);
  h.setPlayersLength(5 + seed % 30);
  h.setSourceLength(seed % 20);
  h.setMoveBlockLength(moves != 0 ? moves : 20 + random() % 300);
  h.setAnnotationLength(annotation);
  h.setWhiteElo(2000 + random() % 800);
  if (seed % 5 == 0) h.bytes[10] |= 0x01;  // a start position
  Bytes text(h.textLength()), block(h.moveBlockLength()), notes(annotation), start(33);
  for (auto* v : {&text, &block, &notes, &start})
    for (uint8_t& b : *v) b = uint8_t(random());
  std::string out;
  gamebase::encodeRecord(h, {text.data(), false, block.data(), false, notes.data(), start.data()}, out);
  return Bytes(out.begin(), out.end());
}

// A games file laid out from pieces (records of the list, or stray bytes)
// and its index.
struct Files {
  std::vector<Bytes> records;  // the known list
  Bytes games;
  std::vector<uint64_t> offsetOf;  // of each record of the list in `games`
  std::optional<Bytes> index;
  RecoveryInput input() const {
    RecoveryInput in{games.data(), games.size(), nullptr, 0};
    if (index) {
      in.index = index->data();
      in.indexSize = index->size();
    }
    return in;
  }
};

void putEntry(Bytes& index, uint32_t value) {
  uint8_t entry[4];
  gamebase::putBigEndian32(entry, value);
  index.insert(index.end(), entry, entry + 4);
}

// An index whose entries point at the records `order` names, with the game
// count and the end entry.
Bytes indexOf(const Files& f, const std::vector<int>& order) {
  Bytes index;
  putEntry(index, uint32_t(order.size() + 1));
  for (size_t k = 0; k < order.size(); ++k) putEntry(index, uint32_t(f.offsetOf[order[k]] + k + 2));
  putEntry(index, uint32_t(f.games.size() + order.size() + 2));
  return index;
}

// Records 0 .. count - 1 laid out in the order `layout` gives (-1 stands
// for a stretch of stray bytes), indexed in the order of the list.
Files layOut(size_t count, const std::vector<int>& layout, Bytes stray = Bytes(57, 0xA5),
            unsigned firstSeed = 1) {
  Files f;
  for (size_t r = 0; r < count; ++r) f.records.push_back(makeRecord(unsigned(r) + firstSeed));
  f.offsetOf.assign(count, 0);
  for (int piece : layout) {
    const Bytes& bytes = piece < 0 ? stray : f.records[size_t(piece)];
    if (piece >= 0) f.offsetOf[size_t(piece)] = f.games.size();
    f.games.insert(f.games.end(), bytes.begin(), bytes.end());
  }
  std::vector<int> all(count);
  for (size_t r = 0; r < count; ++r) all[r] = int(r);
  f.index = indexOf(f, all);
  return f;
}

std::vector<int> firstN(int n) {
  std::vector<int> v;
  for (int k = 0; k < n; ++k) v.push_back(k);
  return v;
}

gamebase::RunContext::Settings threads(unsigned n) {
  gamebase::RunContext::Settings settings;
  settings.threads = n;
  settings.threadsChosen = true;
  return settings;
}

Recovery recover(const Files& f, unsigned threadCount = 1) {
  gamebase::RunContext context(threads(threadCount));
  Recovery recovery;
  EXPECT_TRUE(gamebase::recoverRecords(context, f.input(), recovery));
  return recovery;
}

// The records recovered, as numbers of the known list (-1: bytes that are
// no record of it).
std::vector<int> recoveredIds(const Files& f, const Recovery& r) {
  std::map<uint64_t, int> idAt;
  for (size_t k = 0; k < f.records.size(); ++k) idAt[f.offsetOf[k]] = int(k);
  std::vector<int> ids;
  for (const auto& span : r.records) {
    const auto found = idAt.find(span.offset);
    int id = -1;
    if (found != idAt.end()) {
      const Bytes& record = f.records[size_t(found->second)];
      if (record.size() == span.length &&
          std::equal(record.begin(), record.end(), f.games.begin() + long(span.offset)))
        id = found->second;
    }
    ids.push_back(id);
  }
  return ids;
}

struct Expected {
  std::vector<int> ids;
  uint32_t unknown = 0, atNoRecord = 0, repeated = 0, stale = 0;
  size_t leftOut = 0;
  bool plain = false;
};

struct DamageCase {
  const char* label;
  std::function<Files()> make;
  Expected expected;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

Files cutIndex(Files f, size_t entries) {
  f.index->resize(4 * (entries + 1));
  return f;
}

Files withEntry(Files f, size_t game, uint32_t value) {
  gamebase::putBigEndian32(f.index->data() + 4 * (game + 1), value);
  return f;
}

// Six records, those of `spoilt` with a checksum that fails; indexed
// whole, or with the first entry alone.
Files staleChecksums(const std::vector<int>& spoilt, bool indexed) {
  Files f = layOut(6, firstN(6));
  for (int r : spoilt) {
    const size_t at = f.offsetOf[size_t(r)];
    gamebase::GameHeader h;
    h.loadStored(f.games.data() + at);
    for (int wrong = 0; wrong < 256 && h.checksumValid(); ++wrong) h.bytes[13] = uint8_t(wrong);
    h.scramble();
    std::copy(h.bytes, h.bytes + 14, f.games.begin() + long(at));
    std::copy(h.bytes, h.bytes + 14, f.records[size_t(r)].begin());
  }
  return indexed ? f : cutIndex(f, 1);
}

// Stray bytes between records 1 and 2 holding headers that pass their
// checksum by chance (random bytes pass at about one offset in 128), with
// enough records behind them for those chance records to fit in the file.
Files chanceHeaders() {
  std::mt19937 random(7);
  Bytes stray(3000);
  for (uint8_t& b : stray) b = uint8_t(random());
  std::vector<int> layout = firstN(600);
  layout.insert(layout.begin() + 2, -1);
  return cutIndex(layOut(600, layout, stray), 0);
}

Files longRecords() {
  Files f;
  for (unsigned r = 0; r < 4; ++r)
    f.records.push_back(r % 2 ? makeRecord(r + 1, 65535, 40000) : makeRecord(r + 1));
  for (const Bytes& record : f.records) {
    f.offsetOf.push_back(f.games.size());
    f.games.insert(f.games.end(), record.begin(), record.end());
  }
  f.index = indexOf(f, {0, 1, 2, 3});
  return cutIndex(f, 1);
}

const DamageCase kDamages[] = {
    {"Whole", [] { return layOut(6, firstN(6)); }, {firstN(6), 0, 0, 0, 0, 0, true}},
    {"IndexMissing", [] { Files f = layOut(6, firstN(6)); f.index.reset(); return f; },
     {firstN(6), 6}},
    {"IndexEmpty", [] { Files f = layOut(6, firstN(6)); f.index->clear(); return f; },
     {firstN(6), 6}},
    {"IndexTooShort", [] { Files f = layOut(6, firstN(6)); f.index->resize(3); return f; },
     {firstN(6), 6}},
    {"EntryZeroOfZero", [] { return withEntry(layOut(6, firstN(6)), size_t(-1), 0); },
     {firstN(6)}},
    {"IndexCut", [] { return cutIndex(layOut(6, firstN(6)), 2); }, {firstN(6), 4}},
    // The places close up over the entry that points at no record; the
    // record it lost comes behind the indexed ones.
    {"EntryPointingOutside", [] { return withEntry(layOut(6, firstN(6)), 3, 0xFFFFFF00u); },
     {{0, 1, 2, 4, 5, 3}, 1, 1}},
    {"EntryPointingIntoARecord", [] {
       Files f = layOut(6, firstN(6));
       return withEntry(f, 3, uint32_t(f.offsetOf[3] + 40 + 3 + 2));
     },
     {{0, 1, 2, 4, 5, 3}, 1, 1}},
    {"OutOfOrderWithStrayBytes", [] { return layOut(5, {3, -1, 1, 0, -1, -1, 4, 2}); },
     {firstN(5), 0, 0, 0, 0, 2}},
    {"OutOfOrderWithStrayBytesIndexCut",
     [] { return cutIndex(layOut(5, {3, -1, 1, 0, -1, -1, 4, 2}), 2); },
     {{0, 1, 3, 4, 2}, 3, 0, 0, 0, 2}},
    {"AliasedEntries", [] {
       Files f = layOut(4, firstN(4));
       f.index = indexOf(f, {0, 1, 1, 2, 0, 3});
       return f;
     },
     {firstN(4), 0, 0, 2}},
    {"RecordsLongerThan65535Bytes", longRecords, {firstN(4), 3}},
    {"StaleChecksumInAGap", [] { return staleChecksums({2}, false); }, {firstN(6), 5, 0, 0, 1}},
    {"StaleChecksumsSideBySide", [] { return staleChecksums({2, 3}, false); },
     {firstN(6), 5, 0, 0, 2}},
    {"StaleChecksumsIndexed", [] { return staleChecksums({2, 3}, true); },
     {firstN(6), 0, 0, 0, 2, 0, true}},
    {"HeadersThatPassByChance", chanceHeaders, {firstN(600), 600, 0, 0, 0, 1}},
};

class RecoveryDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RecoveryDamage, EveryWholeRecordComesBackInItsOrder) {
  const DamageCase& c = GetParam();
  const Files f = c.make();
  const Recovery r = recover(f);
  EXPECT_EQ(recoveredIds(f, r), c.expected.ids);
  EXPECT_EQ(r.unknownToIndex, c.expected.unknown);
  EXPECT_EQ(r.entriesAtNoRecord, c.expected.atNoRecord);
  EXPECT_EQ(r.repeatedEntries, c.expected.repeated);
  EXPECT_EQ(r.staleChecksums, c.expected.stale);
  EXPECT_EQ(r.leftOut.size(), c.expected.leftOut);
  EXPECT_EQ(r.plainWalk, c.expected.plain);
  EXPECT_EQ(r.olderOutputFrom, UINT64_MAX);
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryDamage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RecoveryReport, StraysAreNamedByTheirOffsets) {
  const Files f = cutIndex(layOut(3, {-1, 0, 1, -1, 2, -1}), 0);
  const Recovery r = recover(f);
  ASSERT_EQ(r.leftOut.size(), 3u);
  EXPECT_EQ(r.leftOut[0].from, 0u);
  EXPECT_EQ(r.leftOut[0].to, 57u);
  EXPECT_EQ(r.leftOut[1].from, f.offsetOf[1] + f.records[1].size());
  EXPECT_EQ(r.leftOut[1].to, f.offsetOf[2]);
  EXPECT_EQ(r.leftOut[2].to, f.games.size());
}

// An unfinished output written over an older one: the new records from the
// start, one cut off by the older bytes behind it, then the older records.
TEST(RecoveryReport, RecordsBehindABreakInAnUnfinishedOutputMayBeOlder) {
  const Files older = layOut(12, firstN(12));
  Files f = layOut(3, firstN(3), {}, 101);
  const size_t newBytes = f.games.size() - 30;  // the last new record is cut
  ASSERT_LT(newBytes + 30, older.games.size() - older.records[11].size());
  f.games.resize(newBytes);
  f.games.insert(f.games.end(), older.games.begin() + long(newBytes), older.games.end());
  f.index = withEntry(older, size_t(-1), 0).index;
  const Recovery r = recover(f);
  EXPECT_EQ(r.index.state, gamebase::IndexState::Unfinished);
  // Records 0 and 1 chain from the start; record 2, if it is taken, runs
  // into older bytes: the break lies in it or right behind record 1.
  ASSERT_TRUE(r.olderOutputFrom == f.offsetOf[1] || r.olderOutputFrom == f.offsetOf[2])
      << r.olderOutputFrom;
  for (const auto& span : r.records) {
    if (span.offset >= r.olderOutputFrom) continue;
    const int id = span.offset == 0 ? 0 : 1;
    EXPECT_EQ(span.offset, f.offsetOf[size_t(id)]);
    EXPECT_TRUE(std::equal(f.records[size_t(id)].begin(), f.records[size_t(id)].end(),
                           f.games.begin() + long(span.offset)));
  }
  // The older records that lie whole behind the new bytes all come back.
  size_t olderWhole = 0;
  for (size_t k = 0; k < 12; ++k) olderWhole += older.offsetOf[k] >= newBytes;
  size_t olderFound = 0;
  for (const auto& span : r.records)
    for (size_t k = 0; k < 12; ++k)
      olderFound += older.offsetOf[k] >= newBytes && span.offset == older.offsetOf[k];
  EXPECT_EQ(olderFound, olderWhole);
}

// Thousands of records with stray stretches between them and no index:
// chance headers pass for records far less often than once per thousand.
TEST(RecoveryStatistics, StrayBytesRarelyPassForARecord) {
  std::mt19937 random(11);
  std::vector<int> layout;
  for (int r = 0; r < 3000; ++r) {
    layout.push_back(r);
    if (r % 3 == 0) layout.push_back(-1);
  }
  Bytes stray(700);
  for (uint8_t& b : stray) b = uint8_t(random());
  Files f = layOut(3000, layout, stray);
  f.index.reset();
  const Recovery r = recover(f);
  const std::vector<int> ids = recoveredIds(f, r);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), -1), 0);
  EXPECT_EQ(ids, firstN(3000));
}

// The candidate search, the weights and the choice on several threads give
// what one thread gives, on enough bytes for every stage to be split.
TEST(RecoveryThreads, ManyThreadsFindWhatOneFinds) {
  std::vector<int> layout;
  for (int r = 0; r < 40000; ++r) {
    layout.push_back(r);
    if (r % 97 == 0) layout.push_back(-1);
  }
  std::mt19937 random(5);
  Bytes stray(300);
  for (uint8_t& b : stray) b = uint8_t(random());
  const Files f = cutIndex(layOut(40000, layout, stray), 9000);
  ASSERT_GT(f.games.size(), size_t(8) << 20);
  const Recovery one = recover(f, 1);
  const Recovery many = recover(f, 4);
  ASSERT_EQ(one.records.size(), 40000u);
  ASSERT_EQ(many.records.size(), one.records.size());
  for (size_t k = 0; k < one.records.size(); ++k) {
    EXPECT_EQ(many.records[k].offset, one.records[k].offset) << k;
    EXPECT_EQ(many.records[k].length, one.records[k].length) << k;
  }
  ASSERT_EQ(many.leftOut.size(), one.leftOut.size());
  EXPECT_EQ(many.unknownToIndex, one.unknownToIndex);
}

}  // namespace
