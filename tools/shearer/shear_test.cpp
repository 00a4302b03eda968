#include "shear.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "scrambles.h"

namespace shearer {
namespace {

using Bytes = std::vector<uint8_t>;
using gamebase::GameHeader;

TEST(CutAnnotator, CutsAtTheFirstBracketAndTrims) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"Wch  [Smith]", "Wch"},
      {"[Smith]", ""},
      {"Wch ", "Wch "},  // no '[': left exactly as it is
      {" \tLinares\r\n[Nunn,J] [x]", "Linares"},
      {"  Biel \v\f[", "Biel"},
      {"Moscow [a] rest", "Moscow"},
      {"   [", ""},
  };
  for (const auto& c : cases) {
    // cutAnnotator works in place, so the literal is copied to a writable buffer first.
    char text[64];
    std::strcpy(text, c.source);
    cutAnnotator(text);
    EXPECT_STREQ(text, c.expected) << '"' << c.source << '"';
  }
}

GameHeader validHeader() {
  GameHeader h;
  h.setYear(1995);
  h.setResult(1);
  h.setChecksum();
  return h;
}

TEST(SkipReason, AppliesTheRulesInOrder) {
  Options all;
  all.skipLines = all.skipStartPositions = all.skipDeleted = true;
  Options none;

  GameHeader everything = validHeader();
  everything.setResult(3);
  everything.bytes[10] |= 0x01;  // start position
  everything.setDeleted();
  everything.setChecksum();
  // The checksum byte has to match neither form. Adding 1 rules out the first, even if it wraps
  // from 255 to 0, and the assertion below rules out the second.
  GameHeader damaged = everything;
  damaged.bytes[13] = uint8_t(damaged.checksumA() + 1);
  ASSERT_NE(damaged.bytes[13], damaged.checksumB());
  // This header and the one derived from it keep the checksum of everything, and both are expected
  // to get past the checksum rule. Result 2 is not above 2, so the partial rule no longer applies
  // and the start position decides.
  GameHeader setUpAndDeleted = everything;
  setUpAndDeleted.setResult(2);
  GameHeader deleted = setUpAndDeleted;
  deleted.bytes[10] &= 0xFE;

  EXPECT_EQ(skipReason(damaged, none), Skip::ChecksumError);
  EXPECT_EQ(skipReason(everything, all), Skip::Partial);
  // Result 3, a start position and the deleted flag all pass here, because each of those rules
  // needs its option; the checksum rule does not.
  EXPECT_EQ(skipReason(everything, none), Skip::None);
  EXPECT_EQ(skipReason(setUpAndDeleted, all), Skip::StartPosition);
  EXPECT_EQ(skipReason(deleted, all), Skip::Deleted);
  EXPECT_EQ(skipReason(validHeader(), all), Skip::None);
}

// A stored record built the way a games file holds it, and the located game
// that points into it.
struct StoredGame {
  Bytes bytes;
  gamebase::RecordView record;

  // The order matters: the lengths go into the header before the text and moves are scrambled,
  // because scrambling takes the header as input. The header itself is scrambled last, on a copy,
  // so that record.header stays readable.
  StoredGame(GameHeader h, const std::string& players, const std::string& source, Bytes moves,
             const Bytes& annotation, const Bytes& startPosition) {
    h.setPlayersLength(unsigned(players.size()));
    h.setSourceLength(unsigned(source.size()));
    h.setMoveBlockLength(unsigned(moves.size()));
    h.setAnnotationLength(unsigned(annotation.size()));
    // The start position bit follows from whether a block was given, whatever the caller's header
    // says; the other bits stay. For example, 0x41 without a block becomes 0x40.
    h.bytes[10] = uint8_t((h.bytes[10] & 0xFE) | (startPosition.empty() ? 0 : 1));
    h.setChecksum();
    Bytes text(players.begin(), players.end());
    text.insert(text.end(), source.begin(), source.end());
    gamebase::scrambleText(h, text.data());
    gamebase::scrambleMoves(h, moves.data());
    GameHeader stored = h;
    stored.scramble();
    bytes.assign(stored.bytes, stored.bytes + 14);
    for (const Bytes* block : std::initializer_list<const Bytes*>{&text, &moves, &annotation, &startPosition})
      bytes.insert(bytes.end(), block->begin(), block->end());
    // Points into this object's own vector. Moving a StoredGame keeps that buffer, but a copy's
    // record would still point at the original's bytes.
    record.bytes = bytes.data();
    record.length = uint32_t(bytes.size());
    record.header = h;
  }
};

const Bytes kAnnotation = {1, 2, 3, 4, 5};

TEST(RebuildGame, StripsVariationsCommentsAndTheirBlock) {
  GameHeader h = validHeader();
  h.setEco(269);
  h.setEcoSubCode(5);
  // 255 opens a variation and 128 closes it, so 255, 20, 128 go and 10, 0x9E, 0x85 remain.
  // Clearing the comment marks, the top bits, then gives 10, 0x1E, 0x05.
  StoredGame game(h, "Tull-Hask", "Wch [Smith]", {10, 255, 20, 128, 0x9E, 0x85}, kAnnotation, {});
  Options options;
  options.stripVariations = options.stripComments = true;
  RebuiltGame out;
  ASSERT_TRUE(rebuildGame(game.record, options, out));
  EXPECT_EQ(out.header.moveBlockLength(), 3u);
  EXPECT_EQ(Bytes(out.moves, out.moves + 3), (Bytes{10, 0x1E, 0x05}));
  EXPECT_EQ(out.header.annotationLength(), 0u);
  EXPECT_EQ(out.annotation, nullptr);
  EXPECT_EQ(out.startPosition, nullptr);
  EXPECT_EQ(out.header.eco(), 269u);
  EXPECT_EQ(out.header.ecoSubCode(), 5u);
  EXPECT_EQ(out.header.sourceLength(), 11u);
  EXPECT_EQ(std::string(out.text, out.text + 20), "Tull-HaskWch [Smith]");
}

TEST(RebuildGame, UnbalancedVariationsFail) {
  Options options;
  options.stripVariations = true;
  RebuiltGame out;
  // The first block closes a variation that was never opened, the second opens one that is never
  // closed.
  for (const Bytes& moves : {Bytes{10, 128, 20}, Bytes{255, 10}}) {
    StoredGame game(validHeader(), "A-B", "S", moves, {}, {});
    EXPECT_FALSE(rebuildGame(game.record, options, out));
    // With the option off the markers are not examined, so the same game is rebuilt. The option
    // goes back on for the next block.
    options.stripVariations = false;
    EXPECT_TRUE(rebuildGame(game.record, options, out));
    options.stripVariations = true;
  }
}

TEST(RebuildGame, AnnotatorCutChangesOnlyTheSourceText) {
  StoredGame game(validHeader(), "Tull-Hask", "Wch  [Smith]", {1, 2}, kAnnotation, {});
  Options options;
  options.stripAnnotator = true;
  RebuiltGame out;
  ASSERT_TRUE(rebuildGame(game.record, options, out));
  EXPECT_EQ(out.header.playersLength(), 9u);
  // The 12 stored bytes are cut at '[' and lose both spaces before it, leaving 3. With the 9 bytes
  // of players, the text is 12 bytes long.
  EXPECT_EQ(out.header.sourceLength(), 3u);
  EXPECT_EQ(std::string(out.text, out.text + 12), "Tull-HaskWch");
  ASSERT_NE(out.annotation, nullptr);
  EXPECT_EQ(Bytes(out.annotation, out.annotation + 5), kAnnotation);
}

TEST(RebuildGame, SourceEndsAtAZeroByte) {
  // The explicit length 7 keeps the zero byte and the "xx" behind it in the stored source; the
  // rebuild keeps the 4 bytes before the zero.
  StoredGame game(validHeader(), "A-B", std::string("Biel\0xx", 7), {1}, {}, {});
  RebuiltGame out;
  ASSERT_TRUE(rebuildGame(game.record, Options{}, out));
  EXPECT_EQ(out.header.sourceLength(), 4u);
}

TEST(RebuildGame, OpeningCodeGoesExceptFromSetUpGames) {
  GameHeader h = validHeader();
  h.setEco(500);
  h.setEcoSubCode(127);
  h.bytes[10] |= 0x40;  // bits the format does not interpret
  h.bytes[11] |= 0x40;
  h.setDeleted();
  Options options;
  options.stripEco = true;
  RebuiltGame out;

  StoredGame plain(h, "A-B", "S", {1, 2}, {}, {});
  ASSERT_TRUE(rebuildGame(plain.record, options, out));
  EXPECT_EQ(out.header.eco(), 0u);
  EXPECT_EQ(out.header.ecoSubCode(), 0u);
  // Clearing the opening code must leave the other bits of bytes 10 and 11 as they were.
  EXPECT_EQ(out.header.bytes[10], 0x40 | 0x80);
  EXPECT_EQ(out.header.bytes[11], 0x40);
  EXPECT_EQ(out.header.playersLength(), 3u);
  EXPECT_EQ(out.header.sourceLength(), 1u);

  Bytes position(33);
  // The values 200 to 232 are all different, so a block read from a shifted offset would not
  // compare equal. The annotation stored in front of it makes that offset depend on the annotation
  // length.
  for (size_t i = 0; i < 33; ++i) position[i] = uint8_t(200 + i);
  StoredGame setUp(h, "A-B", "S", {1, 2}, kAnnotation, position);
  ASSERT_TRUE(rebuildGame(setUp.record, options, out));
  EXPECT_EQ(out.header.eco(), 500u);
  EXPECT_EQ(out.header.ecoSubCode(), 127u);
  ASSERT_NE(out.startPosition, nullptr);
  EXPECT_EQ(Bytes(out.startPosition, out.startPosition + 33), position);
  EXPECT_EQ(Bytes(out.annotation, out.annotation + 5), kAnnotation);
}

// The copy of every kind of game under every option that touches a record
// reads back as the rebuilt game, with a valid checksum; a game whose
// variations do not balance leaves the output as it was.
TEST(ShearGame, CopiesReadBackAsTheRebuiltGame) {
  GameHeader eco = validHeader();
  eco.setEco(321);
  eco.setEcoSubCode(77);
  GameHeader checksumB = validHeader();
  checksumB.setWhiteElo(2400);
  Bytes position(33, 9);
  std::vector<StoredGame> games;
  games.emplace_back(validHeader(), "A-B", "S", Bytes{1, 2, 3}, Bytes{}, Bytes{});
  games.emplace_back(eco, "Tull-Hask", "Wch [Smith]", Bytes{10, 255, 20, 128, 0x9E, 0x85},
                     kAnnotation, Bytes{});
  games.emplace_back(eco, "Tull-Hask", "Wch", Bytes(200, 0x91), kAnnotation, position);
  games.emplace_back(eco, "A-B", "Wch", Bytes{10, 128, 20, 0x85}, Bytes{}, Bytes{});
  games.emplace_back(validHeader(), "A-B", std::string("Biel\0xx", 7), Bytes{0x85, 2},
                     kAnnotation, Bytes{});
  games.emplace_back(validHeader(), "", "", Bytes{}, Bytes{}, position);
  // Stored with the second checksum form, which a copy replaces.
  games.emplace_back(checksumB, "A-B", "S", Bytes{5, 6}, Bytes{}, Bytes{});
  {
    StoredGame& g = games.back();
    g.record.header.bytes[13] = g.record.header.checksumB();
    GameHeader stored = g.record.header;
    stored.scramble();
    std::memcpy(g.bytes.data(), stored.bytes, 14);
  }

  for (unsigned set = 0; set < 16; ++set) {
    Options options;
    options.stripVariations = set & 1;
    options.stripComments = set & 2;
    options.stripAnnotator = set & 4;
    options.stripEco = set & 8;
    for (size_t g = 0; g < games.size(); ++g) {
      SCOPED_TRACE("game " + std::to_string(g) + " options " + std::to_string(set));
      RebuiltGame expected;
      const bool balanced = rebuildGame(games[g].record, options, expected);
      RebuiltGame scratch;
      std::string out = "x";
      uint32_t length = 0;
      ASSERT_EQ(shearGame(games[g].record, options, scratch, out, length), balanced);
      if (!balanced) {
        EXPECT_EQ(out, "x");
        continue;
      }
      ASSERT_EQ(length, out.size() - 1);
      gamebase::RecordView copy;
      copy.bytes = reinterpret_cast<const uint8_t*>(out.data()) + 1;
      copy.length = length;
      copy.header.loadStored(copy.bytes);
      ASSERT_EQ(gamebase::recordLength(copy.header), length);
      EXPECT_EQ(copy.header.bytes[13], copy.header.checksumA());
      GameHeader h = expected.header;
      h.setChecksum();
      EXPECT_EQ(Bytes(copy.header.bytes, copy.header.bytes + 14), Bytes(h.bytes, h.bytes + 14));
      char players[64], source[64];
      gamebase::copyTexts(copy, players, source);
      const unsigned pl = h.playersLength();
      EXPECT_EQ(std::string(players) + source,
                std::string(expected.text, expected.text + h.textLength()));
      EXPECT_EQ(std::strlen(players), pl);
      uint8_t moves[65536];
      ASSERT_EQ(gamebase::copyMoves(copy, moves), h.moveBlockLength());
      EXPECT_EQ(Bytes(moves, moves + h.moveBlockLength()),
                Bytes(expected.moves, expected.moves + h.moveBlockLength()));
      if (h.annotationLength() != 0) {
        EXPECT_EQ(Bytes(copy.annotation(), copy.annotation() + h.annotationLength()), kAnnotation);
      }
      if (h.hasStartPosition()) {
        EXPECT_EQ(Bytes(copy.startPosition(), copy.startPosition() + 33), position);
      }
    }
  }
}

}  // namespace
}  // namespace shearer
