// Every program against what old collections and busy machines throw at it:
// damaged databases, outputs that cannot be written, a database another
// program holds, and strange names. Whatever happens, a program ends with
// status 0 or 1 (never a crash), says what went wrong, touches no byte of a
// database it should not, and never announces a success it did not have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "database_writer.h"
#include "fixture.h"
#include "game_database.h"
#include "runner.h"

namespace {

using fixture::Bytes;
using fixture::Game;

// How each program is called on one database, and what it may change.
struct Program {
  const char* name;
  std::vector<std::string> before;  // arguments in front of the database name
  bool patchesInPlace;
  const char* output;  // the database it writes, or null
  unsigned written;    // games of the healthy fixture it writes there
  bool writesLast;     // among them the last game
  int statusUnopened;  // exit status when its only database cannot be opened
};

const Program kPrograms[] = {
    {"VERISEAL", {}, true, nullptr, 0, false, 0},
    {"TIDYNAME", {}, false, "TIDYNAME", 3, true, 0},
    {"TWINHUNT", {"radical"}, true, nullptr, 0, false, 1},
    {"LINEUP", {}, false, "LINEUP", 4, true, 1},
    {"PICKGAME", {"-name=Kasparov", "-delete"}, true, "PICKGAME", 2, false, 0},
    {"SHEARER", {}, false, "SHEARER", 2, false, 1},
    {"GRADER", {}, true, nullptr, 0, false, 0},
    {"TALLIER", {}, false, nullptr, 0, false, 0},
    {"OPENSUM", {}, false, nullptr, 0, false, 0},
    {"MENDER", {}, true, nullptr, 0, false, 0},
    {"ODDSGAP", {}, false, nullptr, 0, false, 0},
};

// Four games. Each program that patches in place finds work in the first
// three: GRADER a missing rating (game 1), TWINHUNT and PICKGAME the two
// copies of one game (1 and 2), MENDER a rating above its limit (game 2),
// VERISEAL a bad checksum (game 3). Game 4, the one the tests damage, is
// the longest, with an annotation and a start position.
std::vector<Game> healthyGames() {
  std::vector<Game> games(4);
  games[0].players = "Kasparov,G-Karpov,A";
  games[0].blackElo = 2730;
  games[0].eco = 269;
  games[1] = games[0];
  games[1].whiteElo = 2800;
  games[2].players = "Short,N-Timman,J";
  games[2].checksum = 0x77;
  games[3].players = "Anand,V-Topalov,V";
  games[3].source = "Dortmund";
  games[3].moves = Bytes(200, 33);
  games[3].annotation = Bytes(40, 9);
  games[3].startPosition = Bytes(33, 5);
  return games;
}

// The two files of a damaged database, made from the healthy records.
struct DamagedFiles {
  Bytes games;
  Bytes index;
};

uint32_t entry(const Bytes& index, size_t k) {
  return uint32_t(index[k * 4]) << 24 | uint32_t(index[k * 4 + 1]) << 16 |
         uint32_t(index[k * 4 + 2]) << 8 | index[k * 4 + 3];
}

enum class Hits { Index, LastGame, Files };

struct Damage {
  const char* label;
  void (*apply)(DamagedFiles&, const std::vector<Bytes>& records);
  const char* message;  // what every program says about it
  Hits hits;  // entry 0 (the games stay readable), the last game, or the files
};

void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.label; }

size_t offsetOfGame4(const std::vector<Bytes>& r) { return r[0].size() + r[1].size() + r[2].size(); }

const Damage kDamages[] = {
    {"EntryZeroOfZero",  // what a writer that never finished leaves
     [](DamagedFiles& f, const std::vector<Bytes>&) { gamebase::putBigEndian32(f.index.data(), 0); },
     "Damaged index file DB.CBI: no game count, an unfinished output\n", Hits::Files},
    {"EntryZeroHuge",
     [](DamagedFiles& f, const std::vector<Bytes>&) {
       gamebase::putBigEndian32(f.index.data(), 0x7FFFFFF0);
     },
     "Damaged game 6: the index file ends before its entry; the 2147483626 games from here on "
     "are skipped\n",
     Hits::Index},
    {"EntryPastTheGamesFile",
     [](DamagedFiles& f, const std::vector<Bytes>&) {
       gamebase::putBigEndian32(f.index.data() + 16, uint32_t(f.games.size()) + 1000);
     },
     "Damaged game 4: its index entry points outside the games file\n", Hits::LastGame},
    {"GamesFileCutInARecord",
     [](DamagedFiles& f, const std::vector<Bytes>& r) { f.games.resize(offsetOfGame4(r) + 20); },
     "Damaged game 4: its record runs past the end of the games file\n", Hits::LastGame},
    {"LengthsRunPastTheEnd",
     [](DamagedFiles& f, const std::vector<Bytes>& r) {
       uint8_t* stored = f.games.data() + offsetOfGame4(r);
       gamebase::GameHeader h;
       std::copy(stored, stored + 14, h.bytes);
       h.descramble();
       h.setAnnotationLength(65535);
       h.setChecksum();
       h.scramble();
       std::copy(h.bytes, h.bytes + 14, stored);
     },
     "Damaged game 4: its record runs past the end of the games file\n", Hits::LastGame},
    {"IndexOfThreeBytes", [](DamagedFiles& f, const std::vector<Bytes>&) { f.index.resize(3); },
     "Damaged index file DB.CBI: too short to hold the game count\n", Hits::Files},
    {"EmptyGamesFile", [](DamagedFiles& f, const std::vector<Bytes>&) { f.games.clear(); },
     "Cannot open file DB.CBF\n", Hits::Files},
    {"EmptyIndexFile", [](DamagedFiles& f, const std::vector<Bytes>&) { f.index.clear(); },
     "Cannot open file DB.CBI\n", Hits::Files},
};

class Suite {
 public:
  Suite() {
    ::mkdir(dir.file("prog").c_str(), 0755);
    tidyname = fixture::copyProgramTo("TIDYNAME", dir.file("prog"));
    // Switches that need no side files, so that it runs in any folder.
    fixture::writeText(dir.file("prog/tidyname.ini"),
                       "[Player]\nCharSubst=1\nRemoveExtraSpaces=1\nAddComma=1\n"
                       "[Source]\nRemoveExtraSpaces=1\nUnparen=1\n");
    fixture::writeText(dir.file("grader.dat"), "\"Kasparov,G\"\n1990 2800\n\n");
    fixture::writeText(dir.file("mender.dat"), "2750\nAnand\n");
  }

  /// Runs the program `name` with `args` in `folder` (the suite's own by
  /// default).
  fixture::RunResult run(const std::string& name, const std::vector<std::string>& args,
                         const std::string& folder = "", const fixture::RunOptions& options = {}) {
    const std::string exe = name == "TIDYNAME" ? tidyname : fixture::programPath(name);
    return fixture::runProgram(exe, args, folder.empty() ? dir.path() : folder, options);
  }
  /// Runs `p` on the databases `names`, after its usual arguments.
  fixture::RunResult run(const Program& p, const std::vector<std::string>& names) {
    std::vector<std::string> args = p.before;
    args.insert(args.end(), names.begin(), names.end());
    return run(p.name, args);
  }

  fixture::ScratchDir dir;
  std::string tidyname;
};

// The lines that announce a success; none may follow a failure. (TIDYNAME's
// summary after an output it could not create counts 0 games exported.)
const char* const kSuccessLines[] = {
    "games written", "Sorted games are in", "Exported games are in", "exported to SHEARER.CBF",
    "bad checksum's fixed", "ratings added", "ratings fixed", "We are Done!"};

void expectNoSuccessLine(const std::string& err) {
  for (const char* line : kSuccessLines) EXPECT_EQ(err.find(line), std::string::npos) << err;
}

class DamagedDatabase : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDatabase, EveryProgramNamesTheDamageAndLeavesItAlone) {
  const Damage& damage = GetParam();
  const std::vector<Game> games = healthyGames();
  std::vector<Bytes> records;
  for (const Game& g : games) records.push_back(fixture::encodeRecord(g));
  fixture::ScratchDir source;
  fixture::writeRecords(source.file("DB.CBF"), source.file("DB.CBI"), records);
  DamagedFiles damaged{fixture::readFile(source.file("DB.CBF")),
                       fixture::readFile(source.file("DB.CBI"))};
  damage.apply(damaged, records);

  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    Suite suite;
    fixture::writeFile(suite.dir.file("DB.CBF"), damaged.games);
    fixture::writeFile(suite.dir.file("DB.CBI"), damaged.index);
    auto r = suite.run(p, {"db"});
    const bool unopened = damage.hits == Hits::Files;

    EXPECT_EQ(r.status, unopened ? p.statusUnopened : 0) << r.err;
    EXPECT_NE(r.err.find(damage.message), std::string::npos) << r.err;

    // A program that patches in place finds work in the three healthy
    // games, and changes nothing but their headers.
    EXPECT_EQ(fixture::readFile(suite.dir.file("DB.CBI")), damaged.index);
    Bytes after = fixture::readFile(suite.dir.file("DB.CBF"));
    ASSERT_EQ(after.size(), damaged.games.size());
    EXPECT_EQ(after != damaged.games, p.patchesInPlace && !unopened);
    if (!unopened) {
      size_t offset = 0;
      for (size_t g = 0; g < 3; offset += records[g].size(), ++g)
        std::copy_n(damaged.games.begin() + long(offset), 14, after.begin() + long(offset));
      EXPECT_EQ(after, damaged.games) << "a byte outside the healthy headers changed";
    }

    if (p.output && !unopened) {
      const bool lastLost = damage.hits == Hits::LastGame && p.writesLast;
      auto out = fixture::readDatabase(suite.dir.file(std::string(p.output) + ".CBF"),
                                       suite.dir.file(std::string(p.output) + ".CBI"));
      EXPECT_EQ(out.size(), p.written - (lastLost ? 1 : 0));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Robustness, DamagedDatabase, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.label); });

// An index that holds no games in front of a games file that is not empty
// (the games file of an empty database cannot be mapped): every program
// runs through, and the writers write an empty database.
TEST(EmptyIndex, EveryProgramRunsThroughAndWritesAnEmptyDatabase) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    Suite suite;
    fixture::writeDatabase(suite.dir.file("DB.CBF"), suite.dir.file("DB.CBI"), healthyGames());
    Bytes index(4);
    gamebase::putBigEndian32(index.data(), 1);
    fixture::writeFile(suite.dir.file("DB.CBI"), index);
    const Bytes games = fixture::readFile(suite.dir.file("DB.CBF"));
    auto r = suite.run(p, {"db"});
    // TWINHUNT ends with status 1 when it finds no duplicates.
    EXPECT_EQ(r.status, std::string(p.name) == "TWINHUNT" ? 1 : 0) << r.err;
    EXPECT_NE(r.err.find("0 games reported\n"), std::string::npos) << r.err;
    EXPECT_EQ(fixture::readFile(suite.dir.file("DB.CBF")), games);
    if (p.output) {
      EXPECT_TRUE(fixture::readDatabase(suite.dir.file(std::string(p.output) + ".CBF"),
                                        suite.dir.file(std::string(p.output) + ".CBI"))
                      .empty());
    }
  }
}

// A real writer stopped after its first flush (killed, or by a power loss)
// leaves every game and its index entry on the disk but index entry 0 still
// 0: every program refuses that pair, as any database it cannot open, and
// reads nothing of it. The same writer let to finish leaves a database that
// every program reads.
TEST(UnfinishedOutput, AWriterKilledAfterItsFirstFlushLeavesAPairEveryProgramRefuses) {
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "finished");
    fixture::ScratchDir source;
    const pid_t pid = ::fork();
    if (pid == 0) {
      gamebase::DatabaseWriter writer;
      if (!writer.create(source.file("DB.CBF"), source.file("DB.CBI"))) ::_exit(2);
      for (const Game& g : healthyGames()) {
        const Bytes record = fixture::encodeRecord(g);
        writer.appendRecord(record.data(), uint32_t(record.size()));
      }
      if (!writer.flush()) ::_exit(3);
      if (killed) ::raise(SIGKILL);
      ::_exit(writer.finish() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (killed) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const Bytes games = fixture::readFile(source.file("DB.CBF"));
    const Bytes index = fixture::readFile(source.file("DB.CBI"));
    // Four games with their entries; the end entry and entry 0 come last.
    ASSERT_EQ(index.size(), killed ? 20u : 24u);
    EXPECT_EQ(entry(index, 0), killed ? 0u : 5u);

    for (const Program& p : kPrograms) {
      SCOPED_TRACE(p.name);
      Suite suite;
      fixture::writeFile(suite.dir.file("DB.CBF"), games);
      fixture::writeFile(suite.dir.file("DB.CBI"), index);
      auto r = suite.run(p, {"db"});
      const bool refused =
          r.err.find("Damaged index file DB.CBI: no game count, an unfinished output\n") !=
          std::string::npos;
      EXPECT_EQ(refused, killed) << r.err;
      EXPECT_EQ(r.status, killed ? p.statusUnopened : 0) << r.err;
      EXPECT_EQ(r.err.find("4 games reported\n") != std::string::npos, !killed) << r.err;
      if (killed) {
        EXPECT_EQ(fixture::readFile(suite.dir.file("DB.CBF")), games);
        EXPECT_EQ(fixture::readFile(suite.dir.file("DB.CBI")), index);
      }
    }
  }
}

// A folder in which nobody may create a file, root included.
const char kUnwritableFolder[] = "/proc";

TEST(FailingOutput, UnwritableFolderFailsEveryWriterBeforeItTouchesTheInput) {
  struct {
    const char* program;
    std::vector<std::string> args;  // DB stands for the database's full path
    const char* message;
  } cases[] = {
      {"TIDYNAME", {"DB"}, "Cannot open output file TIDYNAME.CBF\n"},
      {"TIDYNAME", {"DB", "-practice"}, "Cannot open output file NAMES.TXT\n"},
      {"LINEUP", {"DB"}, "Cannot open output file LINEUP.CBF\n"},
      {"PICKGAME", {"-year=1900-2000", "DB"}, "Cannot open output file PICKGAME.CBF\n"},
      {"SHEARER", {"DB"}, "Cannot open output file SHEARER.CBF\n"},
      {"TWINHUNT", {"radical", "DB", "-v"}, "Cannot open output file TWINHUNT.OUT\n"},
  };
  Suite suite;
  fixture::writeDatabase(suite.dir.file("DB.CBF"), suite.dir.file("DB.CBI"), healthyGames());
  const Bytes games = fixture::readFile(suite.dir.file("DB.CBF"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a == "DB") a = suite.dir.file("DB");
    auto r = suite.run(c.program, args, kUnwritableFolder);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    expectNoSuccessLine(r.err);
    EXPECT_EQ(fixture::readFile(suite.dir.file("DB.CBF")), games);
  }
}

// A full disk part-way through the output: each writer names the file,
// ends with status 1, announces nothing, and leaves no output that passes
// for a database (index entry 0 stays 0).
TEST(FailingOutput, FullDiskLeavesNoDatabaseThatPassesForComplete) {
  struct {
    const char* program;
    std::vector<std::string> args;
    const char* output;
  } cases[] = {
      {"TIDYNAME", {"big"}, "TIDYNAME"},
      {"LINEUP", {"big"}, "LINEUP"},
      {"PICKGAME", {"-name=Kasparov", "big"}, "PICKGAME"},
      {"SHEARER", {"-comments", "big"}, "SHEARER"},
  };
  Suite suite;
  std::vector<Game> many(60, healthyGames()[0]);
  for (Game& g : many) g.moves = Bytes(100, 7);
  fixture::writeDatabase(suite.dir.file("BIG.CBF"), suite.dir.file("BIG.CBI"), many);
  fixture::RunOptions fullDisk;
  fullDisk.fileSizeLimit = 3000;  // room for the messages, not for the games
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    auto r = suite.run(c.program, c.args, "", fullDisk);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("Cannot write output file ") + c.output + ".CBF"),
              std::string::npos)
        << r.err;
    expectNoSuccessLine(r.err);
    EXPECT_EQ(r.err.find("games exported"), std::string::npos) << r.err;
    const Bytes index = fixture::readFile(suite.dir.file(std::string(c.output) + ".CBI"));
    ASSERT_GE(index.size(), 4u);
    EXPECT_EQ(entry(index, 0), 0u);
  }
}

// The report tables on standard output, sent to a full disk.
TEST(FailingOutput, FullStandardOutputFailsEveryReport) {
  struct {
    const char* program;
    std::vector<std::string> args;
    const char* success;  // the closing line of a run whose report was written
  } cases[] = {
      {"TALLIER", {"db"}, "Done in"},
      {"OPENSUM", {"db"}, "Throughput"},
      {"ODDSGAP", {"db"}, "games counted"},
      {"MENDER", {"-practice", "db"}, "ratings fixed"},
      {"TIDYNAME", {"db", "-practice"}, "games exported"},  // the count of preferred names
  };
  Suite suite;
  fixture::writeText(suite.dir.file("prog/tidyname.ini"), "[Player]\nPivot=1\n");
  fixture::writeText(suite.dir.file("players.dat"), "Kasparov,Garry\n");
  fixture::writeDatabase(suite.dir.file("DB.CBF"), suite.dir.file("DB.CBI"), healthyGames());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full",
                                     std::string(c.program) == "TIDYNAME"
                                         ? suite.tidyname
                                         : fixture::programPath(c.program)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = fixture::runProgram("/bin/sh", args, suite.dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Cannot write the report to standard output\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(c.success), std::string::npos) << r.err;
  }
}

// Timing figures differ from run to run; everything else must not.
std::string withoutTimes(const std::string& text) {
  static const std::regex times(
      "Throughput=[0-9]+ games/sec|Elapsed [Tt]ime( was |=| = )[0-9.]+ sec(onds)?|"
      "Done in [0-9.]+ seconds");
  return std::regex_replace(text, times, "<time>");
}

// One program holds DB for writing (or for reading) while another starts.
// Beside either, every program that only reads DB reports and writes what
// it does with DB to itself; every program that patches is refused when it
// opens DB for writing (TWINHUNT only when it comes to marking, after it has
// read the games), names the other program and goes on, changing nothing.
TEST(Concurrency, HeldDatabaseAdmitsReadersButNoSecondWriter) {
  Suite suite;
  fixture::writeDatabase(suite.dir.file("DB.CBF"), suite.dir.file("DB.CBI"), healthyGames());
  const Bytes games = fixture::readFile(suite.dir.file("DB.CBF"));
  const Bytes index = fixture::readFile(suite.dir.file("DB.CBI"));
  struct Alone {
    fixture::RunResult run;
    Bytes output;
  };
  std::map<std::string, Alone> alone;
  for (const Program& p : kPrograms) {
    if (p.patchesInPlace) continue;
    Alone& a = alone[p.name];
    a.run = suite.run(p, {"db"});
    if (p.output) a.output = fixture::readFile(suite.dir.file(std::string(p.output) + ".CBF"));
  }
  for (bool holderWrites : {true, false}) {
    gamebase::GameDatabase holder;
    ASSERT_TRUE(holder.open(suite.dir.file("DB"), holderWrites ? gamebase::Access::ReadWrite : gamebase::Access::Read, gamebase::Visits::InOrder));
    for (const Program& p : kPrograms) {
      SCOPED_TRACE(std::string(p.name) + (holderWrites ? " beside a writer" : " beside a reader"));
      auto r = suite.run(p, {"db"});
      EXPECT_EQ(r.err.find("Cannot open file DB.CBF\nDB.CBF is in use by another program\n") !=
                    std::string::npos,
                p.patchesInPlace)
          << r.err;
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(fixture::readFile(suite.dir.file("DB.CBF")), games);
      EXPECT_EQ(fixture::readFile(suite.dir.file("DB.CBI")), index);
      if (p.patchesInPlace) continue;
      const Alone& a = alone[p.name];
      EXPECT_EQ(r.out, a.run.out);
      EXPECT_EQ(withoutTimes(r.err), withoutTimes(a.run.err));
      if (p.output) {
        EXPECT_EQ(fixture::readFile(suite.dir.file(std::string(p.output) + ".CBF")), a.output);
      }
    }
  }
}

// While DB is held, creating an output over it is refused with the other
// program named, and DB is left intact; while an output is being written
// over DB, no program may read it.
TEST(Concurrency, AnOutputAndAHeldDatabaseExcludeEachOther) {
  Suite suite;
  fixture::writeDatabase(suite.dir.file("lineup.cbf"), suite.dir.file("lineup.cbi"),
                         healthyGames());
  fixture::writeDatabase(suite.dir.file("DB.CBF"), suite.dir.file("DB.CBI"), healthyGames());
  const Bytes games = fixture::readFile(suite.dir.file("lineup.cbf"));
  const Bytes index = fixture::readFile(suite.dir.file("lineup.cbi"));
  for (bool holderWrites : {true, false}) {
    SCOPED_TRACE(holderWrites ? "beside a writer" : "beside a reader");
    gamebase::GameDatabase holder;
    ASSERT_TRUE(holder.open(suite.dir.file("LINEUP"), holderWrites ? gamebase::Access::ReadWrite : gamebase::Access::Read, gamebase::Visits::InOrder));
    auto r = suite.run("LINEUP", {"db"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("\nCannot open output file LINEUP.CBF\n"
                         "LINEUP.CBF is in use by another program\n"),
              std::string::npos)
        << r.err;
    expectNoSuccessLine(r.err);
    EXPECT_EQ(fixture::readFile(suite.dir.file("lineup.cbf")), games);
    EXPECT_EQ(fixture::readFile(suite.dir.file("lineup.cbi")), index);
  }
  gamebase::DatabaseWriter output;
  ASSERT_TRUE(output.create(suite.dir.file("DB.CBF"), suite.dir.file("DB.CBI"),
                            gamebase::OutputFile::OldBytes::Overwrite));
  auto r = suite.run("TALLIER", {"db"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Cannot open file DB.CBF\nDB.CBF is in use by another program\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(output.finish());
}

TEST(Concurrency, OutputThatIsTheInputIsRefusedAndTheInputKept) {
  // The database is stored under the output's name in lower case: it is the
  // output however the names are spelt.
  struct {
    const char* program;
    std::vector<std::string> args;
    const char* stored;
  } cases[] = {
      {"LINEUP", {"LINEUP.CBF"}, "lineup"},
      {"LINEUP", {"lineup"}, "lineup"},
      {"SHEARER", {"shearer.cbf"}, "shearer"},
      {"TIDYNAME", {"tidyname"}, "tidyname"},
      {"PICKGAME", {"-name=x", "PICKGAME.CBF"}, "pickgame"},
      {"PICKGAME", {"-name=x", "-delete", "pickgame"}, "pickgame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
    Suite suite;
    const std::string lower = c.stored;
    fixture::writeDatabase(suite.dir.file(lower + ".cbf"), suite.dir.file(lower + ".cbi"),
                           healthyGames());
    const Bytes games = fixture::readFile(suite.dir.file(lower + ".cbf"));
    const Bytes index = fixture::readFile(suite.dir.file(lower + ".cbi"));
    auto r = suite.run(c.program, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Cannot open output file " + std::string(c.program) + ".CBF\n"),
              std::string::npos)
        << r.err;
    // The program holds the file itself: no other program is named.
    EXPECT_EQ(r.err.find("in use by another program"), std::string::npos) << r.err;
    expectNoSuccessLine(r.err);
    EXPECT_EQ(fixture::readFile(suite.dir.file(lower + ".cbf")), games);
    EXPECT_EQ(fixture::readFile(suite.dir.file(lower + ".cbi")), index);
  }
}

// Names of every length and byte: a database that exists is found whatever
// they hold, one that does not gets the message with the upper-cased name.
TEST(StrangeArguments, LongSpacedHighBitAndEmptyNames) {
  const std::string spaced = "my caf\xE9 games";  // on disk in lower case
  const std::string longName(300, 'x');
  const std::string tooLongForAPath(5000, 'y');
  std::string shownLong(300, 'X'), shownTooLong(5000, 'Y');
  shownLong += ".CBF";
  shownTooLong += ".CBF";
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    Suite suite;
    fixture::writeDatabase(suite.dir.file(spaced + ".cbf"), suite.dir.file(spaced + ".cbi"),
                           healthyGames());

    auto found = suite.run(p, {spaced});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.err.find("Cannot open file"), std::string::npos) << found.err;

    // Each missing name, and the name shown for it.
    const std::vector<std::pair<std::string, std::string>> missing = {
        {longName, shownLong},
        {tooLongForAPath, shownTooLong},
        {"", ".CBF"},
        {"\xFF\x80 -", "\xFF\x80 -.CBF"},
    };
    for (const auto& [arg, shown] : missing) {
      auto r = suite.run(p, {arg});
      EXPECT_EQ(r.status, p.statusUnopened) << r.err.substr(0, 300);
      EXPECT_NE(r.err.find("Cannot open file " + shown + "\n"), std::string::npos)
          << r.err.substr(0, 300);
    }
  }
}

// Something other than a file where a database or an output belongs is
// refused at once: a pipe must not leave the program waiting for a writer
// (or a reader) that never comes.
TEST(StrangeArguments, PipeOrFolderInPlaceOfADatabaseOrOutput) {
  for (bool pipe : {true, false}) {
    auto makeInTheWay = [&](const std::string& path) {
      EXPECT_EQ(pipe ? ::mkfifo(path.c_str(), 0644) : ::mkdir(path.c_str(), 0755), 0);
    };
    for (const Program& p : kPrograms) {
      SCOPED_TRACE(std::string(p.name) + (pipe ? " on a pipe" : " on a folder"));
      Suite suite;
      makeInTheWay(suite.dir.file("DB.CBF"));
      fixture::writeDatabase(suite.dir.file("OK.CBF"), suite.dir.file("DB.CBI"), healthyGames());
      auto r = suite.run(p, {"db"});
      EXPECT_EQ(r.status, p.statusUnopened) << r.err;
      EXPECT_NE(r.err.find("Cannot open file DB.CBF\n"), std::string::npos) << r.err;
    }
    Suite suite;
    fixture::writeDatabase(suite.dir.file("DB.CBF"), suite.dir.file("DB.CBI"), healthyGames());
    makeInTheWay(suite.dir.file("LINEUP.CBF"));
    auto r = suite.run("LINEUP", {"db"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Cannot open output file LINEUP.CBF\n"), std::string::npos) << r.err;
  }
}

}  // namespace
