// A database made of the fuzzer's bytes, read through every path the
// programs use: the guarded walk, the header, both texts, the move block,
// the annotation and start-position blocks, SHEARER's rebuilt game with the
// blocks the writer would take from it, and TWINHUNT's move signature; then
// every header that can be located is written back in place. (The writer
// itself, and the programs' own loops, are the programs target's.)
//
// Each located record is read from a heap copy of exactly its length, so
// that AddressSanitizer reports any read past the record: in the mapped
// file such a read would pass unnoticed up to the end of the page.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "main_line.h"
#include "scrambles.h"
#include "fuzz_support.h"
#include "game_scan.h"
#include "progress_rule.h"
#include "shear.h"
#include "signature.h"

namespace {

using namespace gamebase;
using fuzzing::fail;

struct Buffers {
  uint8_t moves[65536];
  uint8_t work[twinhunt::kMoveWorkArea];
  shearer::RebuiltGame rebuilt;
};

volatile uint8_t sink;

void touch(const uint8_t* bytes, size_t n) {
  uint8_t x = 0;
  for (size_t k = 0; k < n; ++k) x ^= bytes[k];
  sink = x;
}

shearer::Options everyOption() {
  shearer::Options o;
  o.stripVariations = o.stripComments = o.stripAnnotator = o.stripEco = true;
  return o;
}

void readRecord(const RecordView& located, uint32_t number, Buffers& buffers) {
  std::vector<uint8_t> copy(located.bytes, located.bytes + located.length);
  RecordView game = located;
  game.bytes = copy.data();
  const GameHeader& h = game.header;

  char players[64], source[64];
  copyTexts(game, players, source);
  if (std::strlen(players) > h.playersLength() || std::strlen(source) > h.sourceLength())
    fail("a copied text is longer than its header says");
  if (copyMoves(game, buffers.moves) != h.moveBlockLength()) fail("move block length");
  touch(game.annotation(), h.annotationLength());
  if (h.hasStartPosition()) touch(game.startPosition(), 33);

  for (const shearer::Options& options : {shearer::Options{}, everyOption()}) {
    shearer::RebuiltGame& rebuilt = buffers.rebuilt;
    if (!shearer::rebuildGame(game, options, rebuilt)) continue;
    const GameHeader& r = rebuilt.header;
    if (r.annotationLength() != 0 && !rebuilt.annotation) fail("annotation length without block");
    if (r.hasStartPosition() && !rebuilt.startPosition) fail("start position without block");
    if (r.moveBlockLength() > h.moveBlockLength()) fail("a rebuilt move block grew");
    // What encodeRecord reads of the rebuilt game.
    touch(rebuilt.text, r.textLength());
    touch(rebuilt.moves, r.moveBlockLength());
    if (r.annotationLength() != 0) touch(rebuilt.annotation, r.annotationLength());
    if (r.hasStartPosition()) touch(rebuilt.startPosition, kStartPositionBytes);
    std::string copy;
    uint32_t length = 0;
    if (!shearer::shearGame(game, options, rebuilt, copy, length)) fail("a rebuilt game failed");
    if (length != copy.size() || length != recordLength(r)) fail("a copy's length");
  }

  twinhunt::signatureOf(game, number, twinhunt::ScoreWeights{}, buffers.work);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::DatabaseFiles files = fuzzing::splitDatabase(data, size);
  // The folder's own name is in lower case: the database is found through
  // the upper-cased name without regard to case, as a user's would be.
  const std::string name = fuzzing::scratchFile("FUZZ");
  fuzzing::writeDatabase(name, files);
  static auto buffers = std::make_unique<Buffers>();

  {
    GameDatabase db;
    if (!db.open(name, gamebase::Access::Read, gamebase::Visits::InOrder)) return 0;
    if (files.index.size() < 4 || files.games.empty()) fail("a damaged pair of files opened");
    const uint32_t n = db.gameCount();
    const uint32_t indexed = db.indexedGameCount();
    if (indexed > n || indexed > files.index.size() / 4) fail("more games indexed than held");

    uint32_t expected = 0;
    RecordView game;
    for (uint32_t i = 0; i < indexed; ++i) expected += db.locate(i, game) == GameDamage::None;

    uint32_t visited = 0;
    int64_t last = -1;
    gamebase::RunContext context(gamebase::RunContext::Settings{});
    struct Nothing {};
    gamebase::GameScan(context, db, n).ordered<Nothing>(
        [](uint32_t, uint32_t) {},
        [&](const gamebase::ScanWorker&, uint32_t i, const RecordView& located, Nothing&) {
          if (int64_t(i) <= last || i >= indexed) fail("walk out of order or past the index");
          last = i;
          ++visited;
          if (uint64_t(db.gameOffset(i)) + located.length > db.gamesFileSize())
            fail("a located record runs past the games file");
          if (located.length != recordLength(located.header)) fail("record length");
          const GameHeader h = db.readHeader(i);
          if (std::memcmp(h.bytes, located.header.bytes, 14) != 0) fail("readHeader differs");
          readRecord(located, i + 1, *buffers);
          return false;
        },
        [](uint32_t, Nothing&) {});
    if (visited != expected) fail("the walk skipped a readable game");
  }

  // In place: every located header rewritten (marked deleted), nothing else.
  GameDatabase db;
  if (!db.open(name, gamebase::Access::ReadWrite, gamebase::Visits::InOrder)) fail("a database that opened for reading did not for writing");
  const std::vector<uint32_t> windows = fuzzing::locatedHeaderOffsets(db);
  RecordView game;
  for (uint32_t i = 0; i < db.indexedGameCount(); ++i) {
    const GameDamage damage = db.locate(i, game);
    if (damage == GameDamage::RecordOutside) continue;  // never written by the programs
    GameHeader h = game.header;
    h.setDeleted();
    const bool written = db.writeHeader(i, h);
    if (damage == GameDamage::None && !written) fail("a located header was not written");
    if (damage != GameDamage::None && written) fail("a header outside the file was written");
  }
  if (db.writeHeader(db.indexedGameCount(), GameHeader{})) fail("a game past the index was written");
  if (!db.close()) fail("the write-back failed");
  if (fuzzing::readFile(name + ".CBI") != files.index) fail("an in-place change altered the index");
  fuzzing::checkChangedOnlyHeaders(files.games, fuzzing::readFile(name + ".CBF"), windows);
  return 0;
}
