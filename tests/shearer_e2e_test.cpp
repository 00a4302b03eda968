// SHEARER run as a user runs it, on databases built by the fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "fixture.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Decoded;
using fixture::Game;

// The program's messages are compared as whole strings, so the two leading newlines and the double
// space in the date are part of what the tests pin down.
const char kBanner[] = "\n\nSHEARER 0.3 (Mar  3 1996)\n";
const char kUsage[] =
    "Syntax: SHEARER [options] file.cbf\n"
    "where \"file\" is a ChessBase database name\n\n"
    "options specify which items to delete\n"
    "-variations\n-comments\n-annotator\n-deleted\n-startpos\n-line\n-eco\n\n"
    "default is: -variations -comments -deleted -startpos\n";
// Expected when a database name is the only argument. The closing blank line ends the list, and
// the tests append the next message straight after it.
const char kDefaultList[] =
    "Will strip the following game elements:\nVariations\nComments\nDeletions\nStartpos\n\n";

// The rate depends on how fast the machine is, so it is replaced by the fixed letter R that
// summary() also prints. Only a rate made of digits matches; anything else stays in the text and
// makes the comparison fail.
std::string withoutThroughput(const std::string& err) {
  return std::regex_replace(err, std::regex("Throughput=[0-9]+ games/sec"),
                            "Throughput=R games/sec");
}

// Builds the closing report from six counts, in the order in which the lines are printed. All six
// are plain ints, so two swapped arguments still compile and show up only as a failed comparison.
std::string summary(int exported, int startPositions, int partial, int deleted, int checksum,
                    int malformed) {
  char text[400];
  std::snprintf(text, sizeof text,
                "Done!\n\n%d games exported to SHEARER.CBF\n\n"
                "%d games with a start position skipped\n%d partial games skipped\n"
                "%d deleted games skipped\n%d games with checksum errors skipped\n"
                "%d games with malformed variations skipped\nThroughput=R games/sec\n",
                exported, startPositions, partial, deleted, checksum, malformed);
  return text;
}

// The 33 bytes run from 0xC0 to 0xE0 without a repeat, so a block copied from a shifted offset
// compares unequal. The length matches what readDatabase takes for a start position.
Bytes startPosition() {
  Bytes b(33);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(0xC0 + i);
  return b;
}

// A game with a bit of everything SHEARER can strip.
Game richGame(const char* players) {
  Game g;
  g.players = players;
  g.source = "Wch [Smith]";
  // 255 opens a variation and 128 closes it, here nested two deep; the top bit of 0x9E marks a
  // comment on that move. Stripping variations leaves 10, 0x9E, 40, and stripping comments as well
  // turns 0x9E into 0x1E.
  g.moves = {10, 255, 20, 255, 21, 128, 128, 0x9E, 40};
  g.annotation = Bytes(500, 0xA5);
  g.eco = 269;
  g.ecoSubCode = 5;
  // These bits share header bytes 10 and 11 with other fields. They are set so that the tests can
  // see them survive a rewrite of the header.
  g.extraBits10 = 0x40;
  g.extraBits11 = 0x40;
  return g;
}

// GoogleTest builds a new fixture object for each test, so the files of one test are not seen by
// the next.
class ShearerTest : public ::testing::Test {
 protected:
  fixture::RunResult shearer(const std::vector<std::string>& args,
                             const fixture::RunOptions& options = {}) {
    return fixture::runProgram(fixture::programPath("SHEARER"), args, dir.path(), options);
  }
  // Tests write upper-case file names but pass names such as "games" to the program, which also
  // exercises its conversion of the name.
  void writeInput(const std::string& name, const std::vector<Game>& games) {
    fixture::writeDatabase(dir.file(name + ".CBF"), dir.file(name + ".CBI"), games);
  }
  // Reads back what the program wrote and checks each checksum against the first form. A damaged
  // database yields a recorded failure and a shorter list, so callers assert the size before they
  // index into it.
  std::vector<Decoded> output() {
    auto games = fixture::readDatabase(dir.file("SHEARER.CBF"), dir.file("SHEARER.CBI"));
    for (const Decoded& d : games)
      EXPECT_EQ(d.header.bytes[13], d.header.checksumA()) << d.players;
    return games;
  }
  fixture::ScratchDir dir;
};

TEST_F(ShearerTest, UsageWithoutADatabaseName) {
  // The second case has options but no name: options alone are not enough to start a run, and no
  // output file may appear.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-eco", "-LINE"}}) {
    auto r = shearer(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(kBanner) + kUsage);
    EXPECT_FALSE(fixture::fileExists(dir.file("SHEARER.CBF")));
  }
}

// Eight games cover the reasons for skipping, alone and combined. Each game is counted once, so
// the counts 2 + 2 + 0 + 1 + 2 + 1 add up to the 8 games reported.
TEST_F(ShearerTest, DefaultsStripVariationsCommentsDeletedAndSetUpGames) {
  std::vector<Game> games;
  games.push_back(richGame("Kept-Rich"));
  games.push_back(richGame("Deleted-X"));
  games.back().deleted = true;
  games.push_back(richGame("Setup-X"));
  games.back().startPosition = startPosition();
  games.push_back(richGame("Damaged-X"));
  // Overrides the computed checksum. The expected counts rely on 0x77 matching neither of the two
  // accepted checksum forms for this header.
  games.back().checksum = 0x77;
  games.push_back(richGame("Malformed-X"));
  // The 128 closes a variation that was never opened, which makes the move block malformed.
  games.back().moves = {10, 128, 20};
  games.push_back(richGame("Unfinished-Kept"));
  // Result 3 is a game without a result, which is dropped only when -line is given. The empty
  // annotation also covers stripping comments where there are none to remove.
  games.back().result = 3;
  games.back().annotation.clear();
  // The last two games have two reasons each and fix which one is counted: a start position goes
  // before the deleted mark, and so does a bad checksum. That is why deleted games number only 1.
  games.push_back(richGame("SetupDeleted-X"));
  games.back().startPosition = startPosition();
  games.back().deleted = true;
  games.push_back(richGame("DamagedDeleted-X"));
  games.back().checksum = 0x77;
  games.back().deleted = true;
  writeInput("GAMES", games);
  // Taken before the run, to show at the end that the input file was not changed.
  Bytes input = fixture::readFile(dir.file("GAMES.CBF"));

  auto r = shearer({"games.cbf"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutThroughput(r.err),
            std::string(kBanner) + kDefaultList + "8 games reported\n" + summary(2, 2, 0, 1, 2, 1));

  auto out = output();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].players, "Kept-Rich");
  EXPECT_EQ(out[0].source, "Wch [Smith]");
  EXPECT_EQ(out[0].moves, (Bytes{10, 0x1E, 40}));
  EXPECT_EQ(out[0].header.moveBlockLength(), 3u);
  EXPECT_EQ(out[0].annotation, Bytes{});
  EXPECT_EQ(out[0].header.eco(), 269u);
  EXPECT_EQ(out[0].header.ecoSubCode(), 5u);
  EXPECT_EQ(out[0].header.year(), 1990u);
  // The low five bits of the code sit in bits 1 to 5: 269 & 0x1F is 13, shifted to 0x1A, and with
  // 0x40 the byte is 0x5A. Bit 0, the start position flag, stays clear.
  EXPECT_EQ(out[0].header.bytes[10], 0x40 | (269 & 0x1F) << 1);
  EXPECT_EQ(out[0].header.bytes[11] & 0x40, 0x40);
  EXPECT_EQ(out[1].players, "Unfinished-Kept");
  EXPECT_EQ(out[1].header.result(), 3u);
  EXPECT_EQ(fixture::readFile(dir.file("GAMES.CBF")), input);
}

// Naming one option replaces the default set, so set-up and deleted games are exported here
// instead of skipped.
TEST_F(ShearerTest, EcoOptionAloneClearsOnlyTheOpeningCode) {
  std::vector<Game> games = {richGame("Plain-X"), richGame("Setup-X"), richGame("Deleted-X")};
  games[1].startPosition = startPosition();
  games[2].deleted = true;
  writeInput("GAMES", games);

  auto r = shearer({"-eco", "games"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutThroughput(r.err), std::string(kBanner) +
                                          "Will strip the following game elements:\nECO code\n\n"
                                          "3 games reported\n" + summary(3, 0, 0, 0, 0, 0));
  // The input is decoded by the same reader as the output, so any field that differs was changed
  // by the program.
  auto in = fixture::readDatabase(dir.file("GAMES.CBF"), dir.file("GAMES.CBI"));
  auto out = output();
  ASSERT_EQ(out.size(), 3u);
  for (size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(out[g].players, in[g].players);
    EXPECT_EQ(out[g].source, in[g].source);
    EXPECT_EQ(out[g].moves, in[g].moves);
    EXPECT_EQ(out[g].annotation, in[g].annotation);
    EXPECT_EQ(out[g].startPosition, in[g].startPosition);
    EXPECT_EQ(out[g].header.bytes[11] & 0x40, 0x40);
  }
  EXPECT_EQ(out[0].header.eco(), 0u);
  EXPECT_EQ(out[0].header.ecoSubCode(), 0u);
  // With the code cleared, only the extra bit remains in this byte.
  EXPECT_EQ(out[0].header.bytes[10], 0x40);
  // A set-up game keeps its opening code and its start position.
  EXPECT_EQ(out[1].header.eco(), 269u);
  EXPECT_EQ(out[1].header.ecoSubCode(), 5u);
  EXPECT_EQ(out[1].startPosition, startPosition());
  EXPECT_EQ(out[2].header.eco(), 0u);
  EXPECT_TRUE(out[2].header.isDeleted());
}

// A trailing option is not applied, but it also keeps the defaults from taking effect: the list is
// empty and all three games are exported, including the one that is both set up and deleted.
TEST_F(ShearerTest, OptionsAfterTheNameAreIgnoredAndNothingIsStripped) {
  std::vector<Game> games = {richGame("A-B"), richGame("C-D"), richGame("E-F")};
  games[1].startPosition = startPosition();
  games[1].deleted = true;
  // Stored with the second checksum form: still valid, rewritten in the first.
  games[2].checksum = fixture::headerOf(games[2]).checksumB();
  // If both forms gave the same value for this header, the rewrite would go untested, so the test
  // stops here.
  ASSERT_NE(fixture::headerOf(games[2]).checksumA(), games[2].checksum);
  writeInput("GAMES", games);

  auto r = shearer({"games", "-eco"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutThroughput(r.err), std::string(kBanner) +
                                          "Will strip the following game elements:\n\n"
                                          "3 games reported\n" + summary(3, 0, 0, 0, 0, 0));
  auto in = fixture::readDatabase(dir.file("GAMES.CBF"), dir.file("GAMES.CBI"));
  auto out = output();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].stored, in[0].stored);
  EXPECT_EQ(out[1].stored, in[1].stored);
  // The stored header is scrambled and its checksum has changed, so raw bytes are compared from 14
  // on and header bytes 0 to 12 in descrambled form. output() has already checked byte 13.
  Bytes rest(out[2].stored.begin() + 14, out[2].stored.end());
  EXPECT_EQ(rest, Bytes(in[2].stored.begin() + 14, in[2].stored.end()));
  for (int b = 0; b < 13; ++b) EXPECT_EQ(out[2].header.bytes[b], in[2].header.bytes[b]) << b;
}

TEST_F(ShearerTest, AnnotatorIsCutFromTheSource) {
  // The cut begins at the first bracket, and white space around what is left is trimmed. Without a
  // bracket the source stays as it is, so "Wch " keeps its trailing space.
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"Wch  [Smith]", "Wch"},
      {"[Smith]", ""},
      {"Wch ", "Wch "},
      {" Linares\t[Nunn,J] [x]", "Linares"},
  };
  std::vector<Game> games;
  for (const auto& c : cases) {
    games.push_back(richGame("Tull-Hask"));
    games.back().source = c.source;
  }
  writeInput("GAMES", games);

  // Options are accepted in either case, and the list is printed in the program's own order, not
  // that of the arguments. Comments are not asked for, so 0x9E and the annotation must survive.
  auto r = shearer({"-annotator", "-VARIATIONS", "games"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Will strip the following game elements:\nVariations\nAnnotator\n\n"),
            std::string::npos)
      << r.err;
  auto out = output();
  ASSERT_EQ(out.size(), games.size());
  for (size_t g = 0; g < games.size(); ++g) {
    EXPECT_EQ(out[g].source, cases[g].expected) << cases[g].source;
    EXPECT_EQ(out[g].header.sourceLength(), std::string(cases[g].expected).size());
    EXPECT_EQ(out[g].players, "Tull-Hask");
    EXPECT_EQ(out[g].moves, (Bytes{10, 0x9E, 40}));
    EXPECT_EQ(out[g].annotation, games[g].annotation);
  }
}

// Only result 3 counts as partial; the draw, with result 1, is exported.
TEST_F(ShearerTest, LineSkipsGamesWithoutResultAndCommentsDropTheAnnotation) {
  std::vector<Game> games = {richGame("Won-X"), richGame("Line-X"), richGame("Draw-X")};
  games[1].result = 3;
  games[2].result = 1;
  writeInput("GAMES", games);

  auto r = shearer({"-Line", "-comments", "games"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(withoutThroughput(r.err), std::string(kBanner) +
                                          "Will strip the following game elements:\n"
                                          "Comments\nLines\n\n3 games reported\n" +
                                          summary(2, 0, 1, 0, 0, 0));
  auto out = output();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].players, "Won-X");
  EXPECT_EQ(out[1].players, "Draw-X");
  for (const Decoded& d : out) {
    EXPECT_EQ(d.header.annotationLength(), 0u);
    // Only the move loses its top bit. The markers 255 and 128 have that bit set too, but must
    // stay because variations are kept.
    EXPECT_EQ(d.moves, (Bytes{10, 255, 20, 255, 21, 128, 128, 0x1E, 40}));
  }
}

TEST_F(ShearerTest, ProgressLinesAndDamagedRecords) {
  std::vector<Bytes> records;
  // One hundred games give progress steps of 1%, 3% and so on up to 99%, each ended by a carriage
  // return.
  for (int k = 0; k < 100; ++k) records.push_back(fixture::encodeRecord(richGame("A-B")));
  fixture::writeRecords(dir.file("CUT.CBF"), dir.file("CUT.CBI"), records);
  Bytes data = fixture::readFile(dir.file("CUT.CBF"));
  data.resize(data.size() - 1);  // the last record is cut short
  fixture::writeFile(dir.file("CUT.CBF"), data);

  auto r = shearer({"cut"});
  EXPECT_EQ(r.status, 0);
  std::string progress;
  for (int i = 1; i < 100; i += 2) progress += std::to_string(i) + "%\r";
  // The damaged record gets its own message and appears in none of the summary counts, which add
  // up to 99. The run still ends with status 0.
  EXPECT_EQ(withoutThroughput(r.err),
            std::string(kBanner) + kDefaultList + "100 games reported\n" + progress +
                "Damaged game 100: its record runs past the end of the games file\n" +
                summary(99, 0, 0, 0, 0, 0));
  EXPECT_EQ(output().size(), 99u);
}

TEST_F(ShearerTest, FileErrorsEndWithStatus1) {
  // The input is opened before any output is created, so neither output file may exist after this
  // failure.
  auto missing = shearer({"missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, std::string(kBanner) + kDefaultList + "Cannot open file MISSING.CBF\n");
  EXPECT_FALSE(fixture::fileExists(dir.file("SHEARER.CBF")));
  EXPECT_FALSE(fixture::fileExists(dir.file("SHEARER.CBI")));

  // The output would replace the input: refused, and the input stays intact.
  writeInput("SHEARER", {richGame("A-B")});
  Bytes games = fixture::readFile(dir.file("SHEARER.CBF"));
  Bytes index = fixture::readFile(dir.file("SHEARER.CBI"));
  auto self = shearer({"SHEARER.CBF"});
  EXPECT_EQ(self.status, 1);
  EXPECT_EQ(self.err, std::string(kBanner) + kDefaultList + "Cannot open output file SHEARER.CBF\n");
  EXPECT_EQ(fixture::readFile(dir.file("SHEARER.CBF")), games);
  EXPECT_EQ(fixture::readFile(dir.file("SHEARER.CBI")), index);
}

TEST_F(ShearerTest, OutputErrorsEndWithStatus1AndNoSummary) {
  std::vector<Game> games(20, richGame("A-B"));
  writeInput("DB", games);

  // A directory under the index's name makes opening it for writing fail. It is removed again
  // before the second run, which needs that name.
  ASSERT_EQ(::mkdir(dir.file("SHEARER.CBI").c_str(), 0755), 0);
  auto index = shearer({"db"});
  EXPECT_EQ(index.status, 1);
  EXPECT_EQ(index.err, std::string(kBanner) + kDefaultList + "Cannot open output file SHEARER.CBI\n");
  EXPECT_EQ(fixture::readFile(dir.file("SHEARER.CBF")), Bytes{});
  ::rmdir(dir.file("SHEARER.CBI").c_str());

  fixture::RunOptions fullDisk;
  fullDisk.fileSizeLimit = 1000;  // room for the messages, not for the games
  // With -eco alone each record keeps its 500 annotation bytes: 537 bytes each, 10740 for 20
  // games, well over the limit. The defaults would shrink a record to 31 bytes, and the 620 in
  // total would fit.
  auto full = shearer({"-eco", "db"}, fullDisk);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Cannot write output file SHEARER.CBF"), std::string::npos) << full.err;
  EXPECT_EQ(full.err.find("Done!"), std::string::npos);
}

}  // namespace
