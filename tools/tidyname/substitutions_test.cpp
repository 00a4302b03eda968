#include "substitutions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace tidyname {
namespace {

// A side file in a fresh temporary folder, removed afterwards.
class SideFile {
 public:
  explicit SideFile(const std::string& content) {
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char dir[] = "/tmp/tidyname-unit-XXXXXX";
    dir_ = ::mkdtemp(dir);
    path_ = dir_ + "/side.dat";
    FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  // rmdir removes only an empty folder, so both files go first. A test that writes a sibling under
  // a name other than out.txt has to remove it itself; where out.txt was not written, its remove
  // just fails.
  ~SideFile() {
    std::remove(path_.c_str());
    std::remove((dir_ + "/out.txt").c_str());
    ::rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string sibling(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::string path_;
};

// A leading ';' is looked at before the quotes are counted, so the first row is skipped although
// it holds a complete pair. After that exactly four quotes are needed, and an '=' before the first
// or between the second and third; one '=' in either place is enough.
TEST(SubstitutionLine, QuotesAndEquals) {
  struct Case {
    const char* line;
    LineKind kind;
    const char* from;
    const char* to;
  } cases[] = {
      {"; \"a\" = \"b\"\n", LineKind::Skipped, "", ""},
      {"\n", LineKind::Skipped, "", ""},
      {"Kasparov = Kasparow\n", LineKind::Skipped, "", ""},
      {"\"a\" = \"b\n", LineKind::Malformed, "", ""},
      {"\"a\" = \"b\" \"\n", LineKind::Malformed, "", ""},
      {"\"a\"  \"b\"\n", LineKind::Malformed, "", ""},
      {"\"a=\"  \"b\"\n", LineKind::Malformed, "", ""},  // '=' only inside a text
      {"\"a\"  \"b\"=\n", LineKind::Malformed, "", ""},  // '=' only behind the texts
      {"  \"Kasparow, G\"=\"Kasparov,G\"  note\r\n", LineKind::Pair, "Kasparow, G", "Kasparov,G"},
      {"\"\" = \"GM\"", LineKind::Pair, "", "GM"},
      // Anything outside the texts is ignored, an '=' in front of them too.
      {"=\"Smyth\" \"Smith\"\n", LineKind::Pair, "Smyth", "Smith"},
      {"a \"Kasparow\" b = c \"Kasparov\" d\n", LineKind::Pair, "Kasparow", "Kasparov"},
      {" = \"Karpow\"   \"Karpov\"\n", LineKind::Pair, "Karpow", "Karpov"},
      {"\"a=\" = \"b\"\n", LineKind::Pair, "a=", "b"},
      {"=\"a\" \"b\"=\n", LineKind::Pair, "a", "b"},
  };
  for (const Case& c : cases) {
    std::string from, to;
    EXPECT_EQ(parseSubstitutionLine(c.line, from, to), c.kind) << c.line;
    // The parser assigns the two strings only for a Pair, so the empty texts in the other rows are
    // placeholders and are not compared.
    if (c.kind == LineKind::Pair) {
      EXPECT_EQ(from, c.from);
      EXPECT_EQ(to, c.to);
    }
  }
}

TEST(LoadSubstitutions, ChecksEachLineAndKeepsFileOrder) {
  SideFile file(
      "; player names\n"
      "\n"
      "\"Kasparow\" = \"Kasparov\"\n"
      "\"Tal\" = \"Tal,M\"\n"            // line 4: circular
      "\"Karpow\" = \"Karpov\n"          // line 5: three quotes
      "\"Tal\" = \"Tall\"\r\n"            // accepted: "Tal" is no word of "Tall"
      "\"x\" \"y\"\n"                    // line 7: no '='
      + std::string(300, 'z') + "\n"    // lines 8 and 9: read in two pieces
      "\"bad\n"                         // line 10
      "\"Kortchnoi\"=\"Korchnoi\"\n");
  SubstitutionList list;
  testing::internal::CaptureStderr();
  // Refused lines are reported and passed over without making the load fail.
  EXPECT_TRUE(loadSubstitutions(file.path(), "NAMESUB.DAT", list));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nCircular substitution found in NAMESUB.DAT line 4\n"
            "\"Tal\" is a substring of \"Tal,M\"\n"
            "Error line 5\n"
            "Error line 7\n"
            "Error line 10\n");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].fromText, "Kasparow");
  EXPECT_EQ(list[1].toText, "Tall");
  EXPECT_EQ(list[2].fromText, "Kortchnoi");
  EXPECT_EQ(list[2].useCount, 0u);
}

// An empty pattern is a valid pair, and its replacement decides whether it is circular: it is
// found as a word in " GM" and in "", but not in "GM", so only the first line is kept.
TEST(LoadSubstitutions, EmptyPatternNeedsAWordInFront) {
  SideFile file("\"\" = \"GM\"\n\"\" = \" GM\"\n\"\" = \"\"\n");
  SubstitutionList list;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(loadSubstitutions(file.path(), "PLACESUB.DAT", list));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nCircular substitution found in PLACESUB.DAT line 2\n"
            "\"\" is a substring of \" GM\"\n"
            "\nCircular substitution found in PLACESUB.DAT line 3\n"
            "\"\" is a substring of \"\"\n");
  ASSERT_EQ(list.size(), 1u);
}

TEST(LoadSubstitutions, MissingFileEndsTheRun) {
  SubstitutionList list;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(loadSubstitutions("/nonexistent/namesub.dat", "NAMESUB.DAT", list));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open file NAMESUB.DAT!\n");
}

TEST(LoadPreferredNames, EveryLineCountsAndIsKeptAsWritten) {
  SideFile file("Smith,John\r\nKasparov,G \nSmith,John\n\nTal,M");
  gamebase::StringTable names(2, 15000);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(loadPreferredNames(file.path(), names));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "5 preferred names loaded\n");
  // Five lines give four keys: "Smith,John" comes twice, once ending in CR LF and once in LF, and
  // both give the same key. The printed count includes the repeated and the blank line.
  EXPECT_EQ(names.keyCount(), 4u);
  EXPECT_NE(names.find("Smith,John"), nullptr);
  EXPECT_NE(names.find("Kasparov,G "), nullptr);  // trailing blank kept
  EXPECT_EQ(names.find("Kasparov,G"), nullptr);
  EXPECT_NE(names.find(""), nullptr);             // the blank line
  EXPECT_NE(names.find("Tal,M"), nullptr);        // last line without line end

  gamebase::StringTable none(2, 15000);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(loadPreferredNames("/nonexistent/players.dat", none));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ReadPreferredNames, CountsTheLinesAndPrintsNothing) {
  SideFile file("Smith,John\nTal,M\nSmith,John\n");
  gamebase::StringTable names(2, 16);
  int lines = 0;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(readPreferredNames(file.path(), names, lines));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(names.keyCount(), 2u);
  EXPECT_TRUE(readPreferredNames("/nonexistent/players.dat", names, lines));
  EXPECT_EQ(lines, -1);
}

TEST(IsCircular, ThePatternAsAWholeWordOfItsReplacement) {
  struct Case {
    const char* from;
    const char* to;
    bool circular;
  } cases[] = {
      {"Tal", "Tal,M", true},          // the comma ends the word
      {"Tal", "Tall", false},          // inside a longer word
      {"Kasparov,G", "Kasparov,G K", true},
      {"Kasparov,G", "Kasparov,Garry", false},
      {"Polgar", "J Polgar", true},
      {"", "GM", false},               // an empty pattern stands before a letter
      {"", " GM", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isCircular(Substitution{c.from, c.to}), c.circular) << c.from << " = " << c.to;
}

TEST(ApplySubstitutions, ListOrderChainsAndUsesAreCountedWhenAsked) {
  // Filled directly, so the loader's circular check does not apply; it would refuse "Tal" to
  // "Tal,M". No text below holds "Tal" when that line has its turn.
  SubstitutionList list = {{"Kasparow", "Kasparov"}, {"Kasparov", "KASPAROV"}, {"Tal", "Tal,M"},
                           {"Karpow", "Tal"}};
  const SubstitutionIndex index(list);
  Text text("Kasparow");
  // The first line is filed under "arow", the second under "arov", which this text does not hold
  // yet. The second is reached because the candidates are looked up again after each change.
  applySubstitutions(text, index, nullptr);
  EXPECT_EQ(text.view(), "KASPAROV");  // the second line works on the first's result
  Text late("Karpow");
  applySubstitutions(late, index, nullptr);
  EXPECT_EQ(late.view(), "Tal");  // a line's turn does not come again

  uint32_t uses[4] = {};
  // Counters add up over calls: "Kasparow" raises the first two, "Kasparov" the second again, and
  // "Karpov" matches no line.
  for (const char* name : {"Kasparow", "Kasparov", "Karpov"}) {
    Text t(name);
    applySubstitutions(t, index, uses);
  }
  EXPECT_EQ(uses[0], 1u);
  EXPECT_EQ(uses[1], 2u);
  EXPECT_EQ(uses[2], 0u);
  EXPECT_EQ(uses[3], 0u);
}

// The index only saves searches: over random lists and texts on a small
// alphabet (so that patterns overlap, replacements make matches for later
// lines, and texts run out of room), applying a list must give the same
// text, the same use counts and the same messages as trying every line in
// turn, with a table for many texts or for few. Lines left out of the
// index count as not in the list.
TEST(ApplySubstitutions, SameAsTryingEveryLineInTurn) {
  std::mt19937 random(1996);
  auto pick = [&](unsigned n) { return unsigned(random() % n); };
  const std::string alphabet = "aab b,A1-.\x81";
  auto word = [&](unsigned longest) {
    std::string w(pick(longest + 1), ' ');
    for (char& c : w) c = alphabet[pick(unsigned(alphabet.size()))];
    return w;
  };
  for (int round = 0; round < 400; ++round) {
    // Up to 300 lines, so that some texts have more candidates than the
    // index hands out at once.
    SubstitutionList list;
    const unsigned lines = 1 + pick(round % 4 == 0 ? 300 : 30);
    while (list.size() < lines) {
      Substitution s{word(pick(8) == 0 ? 0 : 5), word(8)};
      if (!containsWholeWord(s.toText, s.fromText)) list.push_back(s);  // as the loader does
    }
    SubstitutionIndex index(list, round % 2 ? SubstitutionIndex::Texts::Few
                                            : SubstitutionIndex::Texts::Many);
    std::vector<bool> out(list.size(), false);
    if (round % 3 == 1)
      for (uint32_t line = 0; line < list.size(); ++line)
        if (pick(3) == 0) {
          index.leaveOut(line);
          out[line] = true;
        }
    for (int t = 0; t < 25; ++t) {
      const std::string start = word(50);
      Text each(start);
      std::vector<uint32_t> eachUses(list.size());
      testing::internal::CaptureStderr();
      for (size_t line = 0; line < list.size(); ++line) {
        if (out[line]) continue;
        const Text before = each;
        replaceWholeWord(each, list[line].fromText, list[line].toText);
        if (each.view() != before.view()) ++eachUses[line];
      }
      const std::string eachMessages = testing::internal::GetCapturedStderr();

      Text indexed(start);
      std::vector<uint32_t> indexedUses(list.size());
      testing::internal::CaptureStderr();
      applySubstitutions(indexed, index, indexedUses.data());
      const std::string indexedMessages = testing::internal::GetCapturedStderr();

      ASSERT_EQ(indexed.view(), each.view()) << "round " << round << " text \"" << start << '"';
      ASSERT_EQ(indexedUses, eachUses) << "round " << round << " text \"" << start << '"';
      ASSERT_EQ(indexedMessages, eachMessages) << "round " << round;
    }
  }
}

TEST(WriteUseCounts, NamesFirstThenPlaces) {
  // Only the folder is needed here; the destructor also removes the out.txt written into it.
  SideFile dir("");
  SubstitutionList names = {{"Kasparow", "Kasparov", 3}, {"", "GM", 0}};
  SubstitutionList places = {{"ol", "Olympiad", 12}};
  EXPECT_TRUE(writeUseCounts(dir.sibling("out.txt"), names, places));
  FILE* f = std::fopen(dir.sibling("out.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buffer[256] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer, n),
            "3,  \"Kasparow\",\"Kasparov\"\n"
            "0,  \"\",\"GM\"\n"
            "12,  \"ol\",\"Olympiad\"\n");
}

}  // namespace
}  // namespace tidyname
