#include "record_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scrambles.h"

namespace gamebase {
namespace {

using Bytes = std::vector<uint8_t>;

// A game in plain form: the header's lengths follow the blocks.
struct PlainGame {
  GameHeader header;
  std::string players;
  std::string source;
  Bytes moves;
  Bytes annotation;
  bool startPosition = false;
  Bytes start = Bytes(kStartPositionBytes, 0x5A);

  PlainGame(std::string p, std::string s, Bytes m, Bytes a, bool withStart)
      : players(std::move(p)), source(std::move(s)), moves(std::move(m)), annotation(std::move(a)),
        startPosition(withStart) {
    header.setYear(1985);
    header.setResult(1);
    header.setEco(269);
    header.bytes[13] = 0xEE;  // wrong on purpose: encoding sets the checksum
    setLengths();
  }
  void setLengths() {
    header.setPlayersLength(unsigned(players.size()));
    header.setSourceLength(unsigned(source.size()));
    header.setMoveBlockLength(unsigned(moves.size()));
    header.setAnnotationLength(unsigned(annotation.size()));
    header.bytes[10] = uint8_t((header.bytes[10] & 0xFE) | (startPosition ? 1 : 0));
  }
  Bytes text() const {
    Bytes t(players.begin(), players.end());
    t.insert(t.end(), source.begin(), source.end());
    return t;
  }
  // The stored record, laid out by hand with the byte-by-byte scrambles.
  std::string expected() const {
    GameHeader h = header;
    h.setChecksum();
    Bytes t = text(), m = moves;
    reference::scrambleText(h, t.data());
    reference::scrambleMoves(h, m.data());
    h.scramble();
    std::string out(reinterpret_cast<const char*>(h.bytes), kHeaderBytes);
    const Bytes* blocks[] = {&t, &m, &annotation};
    for (const Bytes* block : blocks) out.append(block->begin(), block->end());
    if (startPosition) out.append(start.begin(), start.end());
    return out;
  }
  uint32_t encode(std::string& out) const {
    const Bytes t = text();
    return encodeRecord(header,
                        {.text = t.data(), .moves = moves.data(), .annotation = annotation.data(),
                         .startPosition = start.data()},
                        out);
  }
};

std::vector<PlainGame> sampleGames() {
  Bytes longMoves(300);
  for (size_t k = 0; k < longMoves.size(); ++k) longMoves[k] = uint8_t(k * 37);
  std::vector<PlainGame> games;
  games.emplace_back("Smith,J-Jones,K", "Open", Bytes{9, 255, 3, 128, 0x85, 7}, Bytes{1, 2, 3},
                     true);
  games.emplace_back("A-B", "", Bytes{1}, Bytes{}, false);
  games.emplace_back("", "", Bytes{}, Bytes{}, true);
  games.emplace_back(std::string(63, 'p'), std::string(63, 's'), longMoves, Bytes(40, 4), false);
  return games;
}

// A view of the record at the start of `bytes`, as a games file would give it.
RecordView viewOf(const std::string& bytes) {
  RecordView view;
  view.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
  view.header.loadStored(view.bytes);
  view.length = recordLength(view.header);
  return view;
}

TEST(EncodeRecord, PlainBlocksGiveTheFormatsLayoutBehindWhatTheBufferHeld) {
  for (const PlainGame& game : sampleGames()) {
    SCOPED_TRACE(game.players);
    std::string out = "prefix";
    const uint32_t length = game.encode(out);
    EXPECT_EQ(out.substr(0, 6), "prefix");
    EXPECT_EQ(out.substr(6), game.expected());
    EXPECT_EQ(length, out.size() - 6);
    const RecordView view = viewOf(out.substr(6));
    EXPECT_TRUE(view.header.checksumValid());
    EXPECT_EQ(view.length, length);
  }
}

// Stored blocks pass through unchanged: under the record's own header, or a
// header changed elsewhere than in its lengths, the result is what encoding
// the plain blocks under that header gives.
TEST(EncodeRecord, StoredPartsUnderANewHeader) {
  for (PlainGame game : sampleGames()) {
    SCOPED_TRACE(game.players);
    std::string stored;
    game.encode(stored);
    const RecordView view = viewOf(stored);
    std::string again;
    EXPECT_EQ(encodeRecord(view.header, storedParts(view), again), stored.size());
    EXPECT_EQ(again, stored);

    GameHeader changed = view.header;
    changed.setYear(1792);
    changed.setEco(0);
    changed.setDeleted();
    std::string rewritten;
    encodeRecord(changed, storedParts(view), rewritten);
    game.header = changed;
    EXPECT_EQ(rewritten, game.expected());
  }
}

// New texts of other lengths: the stored tail stays valid, because the move
// scramble's key depends only on the move block's length.
TEST(EncodeRecord, NewTextsKeepTheStoredTail) {
  const std::pair<std::string, std::string> texts[] = {
      {"Kasparov,G-Karpov,A", "Wch Moscow"}, {"", ""}, {std::string(63, 'x'), "y"}};
  for (PlainGame game : sampleGames()) {
    std::string stored;
    game.encode(stored);
    const RecordView view = viewOf(stored);
    for (const auto& [players, source] : texts) {
      SCOPED_TRACE(game.players + " to " + players);
      GameHeader header = view.header;
      header.setYear(0);
      std::string out = "x";
      const uint32_t length = encodeWithNewTexts(view, header, players, source, out);
      PlainGame renamed = game;
      renamed.header = header;
      renamed.players = players;
      renamed.source = source;
      renamed.setLengths();
      EXPECT_EQ(out.substr(1), renamed.expected());
      EXPECT_EQ(length, out.size() - 1);
    }
  }
}

}  // namespace
}  // namespace gamebase
