#include "tidyname.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "console.h"
#include "database_writer.h"
#include "file_names.h"
#include "game_walk.h"
#include "string_table.h"

namespace tidyname {

using namespace gamebase;

namespace {

// A practice-mode change report: NAMES.TXT or PLACES.TXT.
struct ChangeReport {
  const char* name;
  const char* afterFormat;  // the two reports label the new text differently
  FILE* file = nullptr;
  int changedFields = 0;
};

void noteChange(ChangeReport& report, const Text& before, const Text& after) {
  if (before.view() == after.view()) return;
  std::fprintf(report.file, "before:  \"%s\"\n", before.c_str());
  std::fprintf(report.file, report.afterFormat, after.c_str());
  ++report.changedFields;
}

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

// The state of one run over one database.
class Normaliser {
 public:
  Normaliser(const Switches& on, bool practice, const SubstitutionList& names,
             const SubstitutionList& places, StringTable& preferredNames)
      : practice_(practice),
        nameIndex_(names),
        placeIndex_(places),
        nameUses_(practice ? names.size() : 0),
        placeUses_(practice ? places.size() : 0),
        moves_(new uint8_t[65536]) {
    playerRules_.on = on.player;
    playerRules_.nameSubstitutions = &nameIndex_;
    playerRules_.preferredNames = &preferredNames;
    playerRules_.nameUseCounts = practice ? nameUses_.data() : nullptr;
    sourceRules_.on = on.source;
    sourceRules_.placeSubstitutions = &placeIndex_;
    sourceRules_.placeUseCounts = practice ? placeUses_.data() : nullptr;
  }
  // The rules point into the object itself.
  Normaliser(const Normaliser&) = delete;
  Normaliser& operator=(const Normaliser&) = delete;

  /// Adds the uses counted so far to the use counts of the two lists.
  void addUseCounts(SubstitutionList& names, SubstitutionList& places) const {
    for (size_t i = 0; i < nameUses_.size(); ++i) names[i].useCount += nameUses_[i];
    for (size_t i = 0; i < placeUses_.size(); ++i) places[i].useCount += placeUses_[i];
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

  /// Walks every game of `db`, writing the rewritten ones to `output`
  /// (nullptr in practice mode).
  void processGames(const GameDatabase& db, DatabaseWriter* output) {
    output_ = output;
    gamesInDatabase_ = db.gameCount();
    std::fprintf(stderr, "%d games reported\n", int(gamesInDatabase_));
    if (gamesInDatabase_ == 0) return;
    walkGames(
        db, gamesInDatabase_,
        [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
        [&](uint32_t i, const GameRecord& game) { processGame(i, game); });
  }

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
  void processGame(uint32_t i, const GameRecord& game) {
    char playersText[64], sourceText[64];
    copyTexts(game, playersText, sourceText);
    if (!game.header.checksumValid()) {
      std::fprintf(stderr, "Checksum error in game %d\n", int(i + 1));
      ++gamesSkipped_;
      return;
    }
    Text players(playersText);
    Text source(sourceText);
    Text work = players;
    applyPlayerRules(work, playerRules_);
    if (practice_) noteChange(names_, players, work);
    storeField(players, work);
    work = source;
    applySourceRules(work, sourceRules_);
    if (practice_) noteChange(places_, source, work);
    storeField(source, work);

    GameHeader header = game.header;
    applyYearRule(header);
    if (!output_) return;
    header.setPlayersLength(players.length);
    header.setSourceLength(source.length);
    uint8_t text[2 * 64];
    std::memcpy(text, players.bytes, players.length);
    std::memcpy(text + players.length, source.bytes, source.length);
    copyMoves(game, moves_.get());
    output_->appendGame(header, text, moves_.get(), annotationBlock(game),
                        startPositionBlock(game));
  }

  bool practice_;
  SubstitutionIndex nameIndex_;
  SubstitutionIndex placeIndex_;
  std::vector<uint32_t> nameUses_;  // one counter per line, in practice mode
  std::vector<uint32_t> placeUses_;
  PlayerRules playerRules_;
  SourceRules sourceRules_;
  ChangeReport names_{"NAMES.TXT", "after:   \"%s\"\n\n"};
  ChangeReport places_{"PLACES.TXT", "after :  \"%s\"\n\n"};
  DatabaseWriter* output_ = nullptr;
  uint32_t gamesInDatabase_ = 0;
  uint32_t gamesSkipped_ = 0;
  std::unique_ptr<uint8_t[]> moves_;  // one descrambled move block at a time
};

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

void applyYearRule(GameHeader& header) {
  const unsigned year = header.year();
  if (year == 1792 || year > 1996) header.setYear(0);
}

void storeField(Text& field, const Text& rewritten) {
  if (rewritten.length > kReplaceLimit && rewritten.length > field.length) {
    std::fprintf(stderr, "\nNot enough space to process all substitutions in:\n\"%s\"\n",
                 field.c_str());
    return;
  }
  field = rewritten;
}

int run(int argc, char** argv) {
  std::fprintf(stderr, "\n\nTIDYNAME 0.3a (Mar  2 1996)\n");
  if (argc < 2) {
    std::fprintf(stderr, "Syntax: TIDYNAME file.cbf [-practice]\n");
    std::fprintf(stderr, "where \"file\" is the name of the ChessBase file\n\n");
    std::fprintf(stderr, "For example:\n");
    std::fprintf(stderr, "TIDYNAME MAINBASE.CBF\n");
    return 1;
  }
  const bool practice = argc == 3 && isPracticeSwitch(argv[2]);
  if (practice) std::fprintf(stderr, "Practice Mode on -- no changes are saved\n");
  Stopwatch clock;

  IniFile ini;
  ini.load(executableDirectory() + "/tidyname.ini");
  const Switches on = readSwitches(ini);
  SubstitutionList names, places;
  StringTable preferredNames(2, 15000);
  if (on.source.userSubst && !loadSubstitutions("placesub.dat", "PLACESUB.DAT", places)) return 1;
  if (on.player.userSubst && !loadSubstitutions("namesub.dat", "NAMESUB.DAT", names)) return 1;
  if (on.player.pivot && !loadPreferredNames("players.dat", preferredNames)) return 1;

  Normaliser normaliser(on, practice, names, places, preferredNames);
  DatabaseWriter output;
  bool writeFailed = false;
  // An output that could not be created ends the run with status 1 after the
  // summary (which then counts nothing), so that a script does not take the
  // missing output for a result.
  bool createFailed = practice && !normaliser.createReports();
  GameDatabase db;
  if (!createFailed && db.open(argv[1], true, true)) {
    std::fprintf(stderr, "\n%s\n", argv[1]);
    if (practice) {
      normaliser.processGames(db, nullptr);
      db.close();
    } else if (output.create("TIDYNAME.CBF", "TIDYNAME.CBI")) {
      normaliser.processGames(db, &output);
      db.close();
      writeFailed = !output.finish();
    } else {
      createFailed = true;
    }
  }
  if (practice) {
    if (!normaliser.closeReports()) writeFailed = true;
    normaliser.addUseCounts(names, places);
    if ((on.player.userSubst || on.source.userSubst) &&
        !writeUseCounts("subcount.txt", names, places))
      writeFailed = true;
  }

  // The count of preferred names is a report on standard output.
  if (!standardOutputWritten()) writeFailed = true;
  // A database or report that did not reach the disk whole must not be
  // followed by lines that announce success.
  if (writeFailed) return 1;
  normaliser.printSummary(output.gamesWritten(), clock.elapsedSeconds());
  return createFailed ? 1 : 0;
}

}  // namespace tidyname
