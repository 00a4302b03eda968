/*
 * Feeds small texts through a temporary file to loadCoveredNames and checks the limit and names it
 * keeps, then tests covers on a list filled by hand.
 */
#include "covered_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mender::CoveredNames;
using mender::LoadResult;

LoadResult load(const std::string& content, CoveredNames& covered) {
  FILE* f = std::tmpfile();
  std::fwrite(content.data(), 1, content.size(), f);
  // Back to the start, or the loader would read from the end of what was just written.
  std::rewind(f);
  LoadResult result = mender::loadCoveredNames(f, covered);
  std::fclose(f);
  return result;
}

TEST(LoadCoveredNames, NamesAreLinesBeginningWithALetter) {
  CoveredNames c;
  ASSERT_EQ(load("  2600 lowest\r\n"
                 "Kasparov\r\n"
                 "\n"
                 "; comment\n"
                 " Indented\n"
                 "1 Digit\n"
                 "van der Wiel \n"
                 "Anand",  // a last line without a line end is kept whole
                 c),
            LoadResult::Loaded);
  // Leading blanks and trailing words around the number are ignored, while the blank after "van
  // der Wiel" stays part of the name.
  EXPECT_EQ(c.lowestRating, 2600);
  EXPECT_EQ(c.names, (std::vector<std::string>{"Kasparov", "van der Wiel ", "Anand"}));
}

TEST(LoadCoveredNames, LongLinesComeInPieces) {
  CoveredNames c;
  std::string longLine = "Karpov" + std::string(72, ' ') + "Tal\n";  // 78 characters, then 4
  ASSERT_EQ(load("-100\n" + longLine, c), LoadResult::Loaded);
  // Only 0 is refused; a negative limit loads.
  EXPECT_EQ(c.lowestRating, -100);
  EXPECT_EQ(c.names, (std::vector<std::string>{"Karpov" + std::string(72, ' '), "Tal"}));
}

// The last text has its number on the second line, which must not be taken as the limit.
TEST(LoadCoveredNames, TheFirstLineMustGiveALimit) {
  for (const char* content : {"", "0\nKasparov\n", "limit 2600\n", "\n2600\n"}) {
    CoveredNames c;
    EXPECT_EQ(load(content, c), LoadResult::NoLowestRating) << content;
  }
}

TEST(CoveredNames, PlainCaseSensitiveSubstring) {
  CoveredNames c;
  c.names = {"Kasparov", "Short,N"};
  EXPECT_TRUE(c.covers("Kasparov,G"));
  EXPECT_TRUE(c.covers("GM Kasparov"));
  EXPECT_TRUE(c.covers("Short,N.D."));
  EXPECT_FALSE(c.covers("KASPAROV,G"));
  EXPECT_FALSE(c.covers("Short, N"));
  EXPECT_FALSE(c.covers(""));
}

}  // namespace
