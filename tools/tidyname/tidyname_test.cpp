#include "tidyname.h"
#include "tidy_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_encoder.h"

namespace tidyname {
namespace {

TEST(Switches, OnOnlyWhenExactlyOne) {
  gamebase::IniFile ini;
  // Section and key names in another letter case, and spaces around the equals sign, must still be
  // recognised.
  ini.parse(
      "[player]\nCHARSUBST=1\nPivot=2\nUnparen=-1\nAddComma=yes\nRemoveTitles = 1\n"
      "[Source]\nRemoveDiskTags=1\nUnparen=0\n");
  const Switches s = readSwitches(ini);
  EXPECT_TRUE(s.player.charSubst);
  EXPECT_TRUE(s.player.removeTitles);
  // 2, -1 and yes must all stay off, so a nonzero test would fail here.
  EXPECT_FALSE(s.player.pivot);
  EXPECT_FALSE(s.player.unparen);
  EXPECT_FALSE(s.player.addComma);
  EXPECT_FALSE(s.player.reverseName);  // missing
  EXPECT_TRUE(s.source.removeDiskTags);
  EXPECT_FALSE(s.source.unparen);
  EXPECT_FALSE(s.source.charSubst);  // the [Player] key does not reach [Source]
}

// Only 1792 is cleared; the years around it and every later one, up to the
// last the header holds, are kept.
TEST(YearRule, OnlyTheYear1792BecomesNone) {
  struct {
    unsigned year;
    unsigned after;
  } cases[] = {{1791, 1791}, {1792, 0},    {1793, 1793}, {1996, 1996},
               {1997, 1997}, {2026, 2026}, {0, 0},       {1850, 1850}};
  for (const auto& c : cases) {
    gamebase::GameHeader header;
    header.setYear(c.year);
    applyYearRule(header);
    EXPECT_EQ(header.year(), c.after) << c.year;
  }
}

TEST(StoreField, LongResultsMustNotOutgrowTheOldText) {
  const std::string old50(50, 'a');
  struct {
    std::string old;
    std::string rewritten;
    // The limit is 47 or the old length, whichever is larger: 48 is refused over "Smith", 49
    // accepted over old50.
    bool taken;
  } cases[] = {
      {"Smith", std::string(47, 'b'), true},
      {"Smith", std::string(48, 'b'), false},
      {old50, std::string(50, 'b'), true},  // long, but no longer than before
      {old50, std::string(49, 'b'), true},
      {old50, std::string(51, 'b'), false},
  };
  for (const auto& c : cases) {
    Text field(c.old);
    testing::internal::CaptureStderr();
    storeField(field, Text(c.rewritten));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(field.view(), c.taken ? c.rewritten : c.old);
    // A refusal quotes the old text; an accepted result prints nothing.
    EXPECT_EQ(err, c.taken ? ""
                           : "\nNot enough space to process all substitutions in:\n\"" + c.old +
                                 "\"\n");
  }
}


// A stored game with these texts, moves and annotation, as a games file holds it.
struct StoredGame {
  std::string bytes;
  gamebase::RecordView view;
  StoredGame(unsigned year, const std::string& players, const std::string& source) {
    gamebase::GameHeader h;
    h.setYear(year);
    h.setPlayersLength(unsigned(players.size()));
    h.setSourceLength(unsigned(source.size()));
    const std::vector<uint8_t> moves = {7, 255, 9, 128, 0x85};
    const std::vector<uint8_t> annotation = {1, 2, 3};
    h.setMoveBlockLength(unsigned(moves.size()));
    h.setAnnotationLength(unsigned(annotation.size()));
    const std::string text = players + source;
    gamebase::encodeRecord(h,
                           {.text = reinterpret_cast<const uint8_t*>(text.data()),
                            .moves = moves.data(), .annotation = annotation.data()},
                           bytes);
    view.bytes = reinterpret_cast<const uint8_t*>(bytes.data());
    view.length = uint32_t(bytes.size());
    view.header.loadStored(view.bytes);
  }
};

// The copy of a game holds the kept texts under the year rule, and the moves
// and annotation it had; the rules' messages come in order, the players
// text's first; the change reports show the rules' results.
TEST(TidiedGame, CopyAndReportsOfOneGame) {
  PlayerRules players;
  players.on.removeExtraSpaces = true;
  SourceRules sources;
  sources.on.removeExtraSpaces = true;
  const std::string longSource = "Open " + std::string(50, 'x') + "  Cup";
  const StoredGame game(1792, " Smith,  J-Jones,K ", longSource);

  GameTexts texts;
  std::string messages;
  tidyTexts(game.view, players, sources, texts, &messages);
  EXPECT_EQ(texts.players.kept.view(), "Smith,J-Jones,K");
  EXPECT_EQ(texts.source.kept.view(), longSource);  // too long to be rewritten
  EXPECT_EQ(messages, "\nNot enough room to replace \"  \" with \" \"\nin \"" + longSource +
                          "\"\n\n");

  std::string copy = "x";
  const uint32_t length = encodeTidiedGame(game.view, texts, copy);
  ASSERT_EQ(length, copy.size() - 1);
  gamebase::RecordView out;
  out.bytes = reinterpret_cast<const uint8_t*>(copy.data()) + 1;
  out.length = length;
  out.header.loadStored(out.bytes);
  EXPECT_TRUE(out.header.checksumValid());
  EXPECT_EQ(out.header.year(), 0u);
  char p[64], s[64];
  gamebase::copyTexts(out, p, s);
  EXPECT_STREQ(p, "Smith,J-Jones,K");
  EXPECT_EQ(s, longSource);
  EXPECT_EQ(out.storedTail(), game.view.storedTail());

  std::string report;
  EXPECT_TRUE(appendChange("after:   \"", texts.players, report));
  EXPECT_FALSE(appendChange("after :  \"", texts.source, report));
  EXPECT_EQ(report, "before:  \" Smith,  J-Jones,K \"\nafter:   \"Smith,J-Jones,K\"\n\n");
}

}  // namespace
}  // namespace tidyname
