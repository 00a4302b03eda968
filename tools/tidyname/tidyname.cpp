#include "tidyname.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "database_writer.h"
#include "file_names.h"
#include "game_scan.h"
#include "string_table.h"
#include "tidy_game.h"

namespace tidyname {

using namespace gamebase;

namespace {

// A practice-mode change report: NAMES.TXT or PLACES.TXT.
struct ChangeReport {
  const char* name;
  const char* afterLabel;  // the two reports label the new text differently
  FILE* file = nullptr;
  int changedFields = 0;
};

// Closes a report; false, after a message naming it, when it did not reach
// the disk whole.
bool closeReport(ChangeReport& report) {
  if (!report.file) return true;
  const bool failed = std::ferror(report.file) != 0;
  const bool closed = std::fclose(report.file) == 0;
  report.file = nullptr;
  if (closed && !failed) return true;
  std::fprintf(stderr, "Cannot write output file %s: %s\n", report.name, std::strerror(errno));
  return false;
}

// What one game gave, in the order it is printed and written: the messages
// of its rules, its lines of NAMES.TXT and of PLACES.TXT (practice mode) and
// its rewritten record (otherwise), one behind the other in the chunk's text
// from `offset` on.
struct Tidied {
  bool checksumError = false;
  bool playersChanged = false;
  bool sourceChanged = false;
  uint64_t offset = 0;
  uint32_t messagesLength = 0;
  uint32_t namesLength = 0;
  uint32_t placesLength = 0;
  uint32_t recordLength = 0;
};

// The rules as one thread applies them, counting substitution uses (in
// practice mode) in counters of that thread's own.
struct ThreadRules {
  PlayerRules player;
  SourceRules source;
  std::vector<uint32_t> nameUses;
  std::vector<uint32_t> placeUses;
};

// The state of one run over one database.
class Normaliser {
 public:
  Normaliser(const Switches& on, bool practice, const SubstitutionList& names,
             const SubstitutionList& places, const StringTable& preferredNames)
      : on_(on),
        practice_(practice),
        nameIndex_(names),
        placeIndex_(places),
        preferredNames_(preferredNames) {}
  Normaliser(const Normaliser&) = delete;
  Normaliser& operator=(const Normaliser&) = delete;

  /// Adds the uses counted by every thread to the use counts of the lists.
  void addUseCounts(SubstitutionList& names, SubstitutionList& places) const {
    for (const ThreadRules& rules : threads_) {
      for (size_t i = 0; i < rules.nameUses.size(); ++i) names[i].useCount += rules.nameUses[i];
      for (size_t i = 0; i < rules.placeUses.size(); ++i)
        places[i].useCount += rules.placeUses[i];
    }
  }

  bool createReports() {
    bool ok = true;
    for (ChangeReport* report : {&names_, &places_}) {
      report->file = openSideFile(report->name, "w");
      if (!report->file) {
        std::fprintf(stderr, "Cannot open output file %s\n", report->name);
        ok = false;
      }
    }
    return ok;
  }
  bool closeReports() {
    const bool namesClosed = closeReport(names_);
    const bool placesClosed = closeReport(places_);
    return namesClosed && placesClosed;
  }

  /// Runs every game of `db` through the rules, writing the rewritten ones
  /// to `output` (nullptr in practice mode, which writes the reports).
  void processGames(RunContext& context, const GameDatabase& db, DatabaseWriter* output);

  void printSummary(uint32_t gamesWritten, float seconds) const {
    std::fprintf(stderr, "\n\n%u games exported\n", gamesWritten);
    std::fprintf(stderr, "%u games skipped due to checksum errors\n", gamesSkipped_);
    printThroughput(double(gamesInDatabase_), seconds);
    if (practice_) {
      std::fprintf(stderr, "%d Name fields changed\n", names_.changedFields);
      std::fprintf(stderr, "%d Source fields changed\n", places_.changedFields);
    }
  }

 private:
  void prepareRules(unsigned threads);
  void tidyGame(const ThreadRules& rules, const RecordView& game, std::string& text,
                Tidied& out) const;
  void applyGame(uint32_t i, const Tidied& game, const std::string& text);

  Switches on_;
  bool practice_;
  SubstitutionIndex nameIndex_;
  SubstitutionIndex placeIndex_;
  const StringTable& preferredNames_;
  std::vector<ThreadRules> threads_;
  ChangeReport names_{"NAMES.TXT", "after:   \""};
  ChangeReport places_{"PLACES.TXT", "after :  \""};
  DatabaseWriter* output_ = nullptr;
  std::vector<DatabaseWriter::RecordSpan> records_;  // of the chunk being applied
  uint32_t gamesInDatabase_ = 0;
  uint32_t gamesSkipped_ = 0;
};

void Normaliser::processGames(RunContext& context, const GameDatabase& db,
                              DatabaseWriter* output) {
  output_ = output;
  gamesInDatabase_ = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(gamesInDatabase_));
  if (gamesInDatabase_ == 0) return;
  GameScan scan(context, db, gamesInDatabase_);
  prepareRules(scan.workers());
  scan.orderedByChunk<Tidied>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const ScanWorker& w, uint32_t, const RecordView& game, Tidied& out) {
        tidyGame(threads_[w.index], game, *w.text, out);
        return true;
      },
      [&](uint32_t i, const Tidied& game, const std::string& text) { applyGame(i, game, text); },
      [&](const std::string& text) {
        if (!output_) return;
        output_->appendRecords(reinterpret_cast<const uint8_t*>(text.data()), records_.data(),
                               records_.size());
        records_.clear();
      });
}

void Normaliser::prepareRules(unsigned threads) {
  threads_ = std::vector<ThreadRules>(threads);
  for (ThreadRules& rules : threads_) {
    rules.nameUses.assign(practice_ ? nameIndex_.size() : 0, 0);
    rules.placeUses.assign(practice_ ? placeIndex_.size() : 0, 0);
    rules.player.on = on_.player;
    rules.player.nameSubstitutions = &nameIndex_;
    rules.player.preferredNames = &preferredNames_;
    rules.player.nameUseCounts = practice_ ? rules.nameUses.data() : nullptr;
    rules.source.on = on_.source;
    rules.source.placeSubstitutions = &placeIndex_;
    rules.source.placeUseCounts = practice_ ? rules.placeUses.data() : nullptr;
  }
}

// The per-game work, on any thread: rewrites the two texts and appends what
// the game prints and writes to `text`.
void Normaliser::tidyGame(const ThreadRules& rules, const RecordView& game, std::string& text,
                          Tidied& out) const {
  if (!game.header.checksumValid()) {
    out.checksumError = true;
    return;
  }
  out.offset = text.size();
  GameTexts texts;
  tidyTexts(game, rules.player, rules.source, texts, &text);
  size_t at = text.size();
  out.messagesLength = uint32_t(at - out.offset);
  if (!practice_) {
    out.recordLength = encodeTidiedGame(game, texts, text);
    return;
  }
  out.playersChanged = appendChange(names_.afterLabel, texts.players, text);
  out.namesLength = uint32_t(text.size() - at);
  at = text.size();
  out.sourceChanged = appendChange(places_.afterLabel, texts.source, text);
  out.placesLength = uint32_t(text.size() - at);
}

// The ordered work, on the calling thread, in game order.
void Normaliser::applyGame(uint32_t i, const Tidied& game, const std::string& text) {
  if (game.checksumError) {
    std::fprintf(stderr, "Checksum error in game %d\n", int(i + 1));
    ++gamesSkipped_;
    return;
  }
  const char* at = text.data() + game.offset;
  if (game.messagesLength != 0) std::fwrite(at, 1, game.messagesLength, stderr);
  at += game.messagesLength;
  if (practice_) {
    if (game.namesLength != 0) std::fwrite(at, 1, game.namesLength, names_.file);
    at += game.namesLength;
    if (game.placesLength != 0) std::fwrite(at, 1, game.placesLength, places_.file);
    names_.changedFields += game.playersChanged;
    places_.changedFields += game.sourceChanged;
  }
  // The chunk's records are written when all its games are applied.
  if (output_) records_.push_back({uint64_t(at - text.data()), game.recordLength});
}

}  // namespace

Switches readSwitches(const IniFile& ini) {
  auto on = [&](const char* section, const char* key) { return ini.getInt(section, key) == 1; };
  Switches s;
  PlayerSwitches& p = s.player;
  p.charSubst = on("Player", "CharSubst");
  p.userSubst = on("Player", "UserSubst");
  p.pivot = on("Player", "Pivot");
  p.removeExtraSpaces = on("Player", "RemoveExtraSpaces");
  p.removeTerminalPeriod = on("Player", "RemoveTerminalPeriod");
  p.addComma = on("Player", "AddComma");
  p.remove2ndInitial = on("Player", "Remove2ndInitial");
  p.removeTrailingParen = on("Player", "RemoveTrailingParen");
  p.turnPeriodIntoComma = on("Player", "TurnPeriodIntoComma");
  p.removePlaceHolder = on("Player", "RemovePlaceHolder");
  p.reverseName = on("Player", "ReverseName");
  p.removeTitles = on("Player", "RemoveTitles");
  p.unparen = on("Player", "Unparen");
  p.removeTrailing01 = on("Player", "RemoveTrailing01");
  SourceSwitches& src = s.source;
  src.charSubst = on("Source", "CharSubst");
  src.userSubst = on("Source", "UserSubst");
  src.removeExtraSpaces = on("Source", "RemoveExtraSpaces");
  src.unparen = on("Source", "Unparen");
  src.removeBrokenBracket = on("Source", "RemoveBrokenBracket");
  src.normalizeInformant = on("Source", "NormalizeInformant");
  src.removeDiskTags = on("Source", "RemoveDiskTags");
  return s;
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: TIDYNAME file.cbf [-practice]\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file\n\n");
  std::fprintf(out, "For example:\n");
  std::fprintf(out, "TIDYNAME MAINBASE.CBF\n");
}

// The user's own lists, as far as the switches use them.
struct UserLists {
  SubstitutionList names;
  SubstitutionList places;
  StringTable preferredNames{2, 15000};
};

// Loads the lists the switches ask for; false, after a message, ends the run.
bool loadUserLists(const Switches& on, UserLists& lists) {
  if (on.source.userSubst && !loadSubstitutions("placesub.dat", "PLACESUB.DAT", lists.places))
    return false;
  if (on.player.userSubst && !loadSubstitutions("namesub.dat", "NAMESUB.DAT", lists.names))
    return false;
  return !on.player.pivot || loadPreferredNames("players.dat", lists.preferredNames);
}

struct RunStatus {
  bool createFailed = false;
  bool writeFailed = false;
};

// Runs the database `name` into the cleaned copy `output`, or in practice
// mode into the change reports. An output that could not be created ends
// the run with status 1 after the summary (which then counts nothing), so
// that a script does not take the missing output for a result.
RunStatus tidyDatabase(RunContext& context, const char* name, bool practice,
                       Normaliser& normaliser, DatabaseWriter& output) {
  RunStatus status;
  status.createFailed = practice && !normaliser.createReports();
  GameDatabase db;
  if (status.createFailed || !db.open(name, Access::Read, Visits::InOrder)) return status;
  std::fprintf(stderr, "\n%s\n", name);
  if (practice) {
    normaliser.processGames(context, db, nullptr);
  } else if (output.create("TIDYNAME.CBF", "TIDYNAME.CBI", OutputFile::OldBytes::Overwrite)) {
    normaliser.processGames(context, db, &output);
    db.close();
    status.writeFailed = !output.finish();
  } else {
    status.createFailed = true;
  }
  return status;
}

// Closes the change reports and writes the use counts; false when one of
// them did not reach the disk whole.
bool finishReports(const Switches& on, Normaliser& normaliser, UserLists& lists) {
  bool written = normaliser.closeReports();
  normaliser.addUseCounts(lists.names, lists.places);
  if ((on.player.userSubst || on.source.userSubst) &&
      !writeUseCounts("subcount.txt", lists.names, lists.places))
    written = false;
  return written;
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "TIDYNAME", printUsage))
    return *answered;
  std::fprintf(stderr, "\n\nTIDYNAME 0.3a (Mar  2 1996)\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  const bool practice = argc == 3 && isPracticeSwitch(argv[2]);
  if (practice) std::fprintf(stderr, "Practice Mode on -- no changes are saved\n");
  Stopwatch clock;

  IniFile ini;
  ini.load(executableDirectory() + "/tidyname.ini");
  const Switches on = readSwitches(ini);
  UserLists lists;
  if (!loadUserLists(on, lists)) return 1;

  Normaliser normaliser(on, practice, lists.names, lists.places, lists.preferredNames);
  DatabaseWriter output;
  RunStatus status = tidyDatabase(context, argv[1], practice, normaliser, output);
  if (practice && !finishReports(on, normaliser, lists)) status.writeFailed = true;
  // The count of preferred names is a report on standard output.
  if (!standardOutputWritten()) status.writeFailed = true;
  // A database or report that did not reach the disk whole must not be
  // followed by lines that announce success.
  if (status.writeFailed) return 1;
  normaliser.printSummary(output.gamesWritten(), clock.elapsedSeconds());
  return status.createFailed ? 1 : 0;
}

}  // namespace tidyname
