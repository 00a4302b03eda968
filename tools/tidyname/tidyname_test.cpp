#include "tidyname.h"
#include "tidy_game.h"

#include <gtest/gtest.h>

#include <string>

namespace tidyname {
namespace {

TEST(Switches, OnOnlyWhenExactlyOne) {
  gamebase::IniFile ini;
  ini.parse(
      "[player]\nCHARSUBST=1\nPivot=2\nUnparen=-1\nAddComma=yes\nRemoveTitles = 1\n"
      "[Source]\nRemoveDiskTags=1\nUnparen=0\n");
  const Switches s = readSwitches(ini);
  EXPECT_TRUE(s.player.charSubst);
  EXPECT_TRUE(s.player.removeTitles);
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
    EXPECT_EQ(err, c.taken ? ""
                           : "\nNot enough space to process all substitutions in:\n\"" + c.old +
                                 "\"\n");
  }
}

}  // namespace
}  // namespace tidyname
