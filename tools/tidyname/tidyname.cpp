#include "main_line.h"
#include "scrambles.h"
#include "tidyname.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "database_writer.h"
#include "file_names.h"
#include "game_scan.h"
#include "string_table.h"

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

// The lines a change report gets for one field, "before:  \"<old>\"\n" and
// the after label, "<new>\"\n\n" (each text up to its first zero byte): none
// when the rules left the field as it was. Returns whether the field changed.
bool describeChange(const ChangeReport& report, const Text& before, const Text& after,
                    std::string& out) {
  if (before.view() == after.view()) return false;
  out.append("before:  \"");
  out.append(before.c_str());
  out.append("\"\n");
  out.append(report.afterLabel);
  out.append(after.c_str());
  out.append("\"\n\n");
  return true;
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

// Room for the two texts of a record, each up to 63 bytes, and for reading
// 64 bytes from the start of either.
constexpr unsigned kStoredRoom = 63 + 64;

// Reads a stored text of `n` (below 64) bytes at `from`, which has room for
// 64: up to its first zero byte, if it holds one, as a string would end.
void readStoredText(Text& text, const char* from, unsigned n) {
  std::memcpy(text.bytes, from, 64);
  text.length = n;
  const unsigned zero = text.find('\0');
  if (zero != Text::npos) text.length = zero;
  text.bytes[text.length] = 0;
}

// What each thread rewrites games with: the rules, pointing at the thread's
// own use counts, or (when uses are not counted) at the thread's memories of
// the names and sources rewritten so far.
struct WorkerState {
  explicit WorkerState(bool countUses)
      : nameMemo(countUses ? 0 : kNameMemo), sourceMemo(countUses ? 0 : kSourceMemo) {}
  // A database holds a few thousand players and event places, most of them
  // in many games. 128 bytes an entry: 640 KiB a thread, touched as used;
  // twice as many entries made no difference on a million games.
  static constexpr unsigned kNameMemo = 4096;
  static constexpr unsigned kSourceMemo = 1024;
  RuleMemo nameMemo;
  RuleMemo sourceMemo;
  PlayerRules playerRules;
  SourceRules sourceRules;
  std::vector<uint32_t> nameUses;  // one counter per line, in practice mode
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

  /// Adds the uses counted so far, by every thread, to the use counts of the
  /// two lists.
  void addUseCounts(SubstitutionList& names, SubstitutionList& places) const {
    for (const auto& worker : workers_) {
      for (size_t i = 0; i < worker->nameUses.size(); ++i) names[i].useCount += worker->nameUses[i];
      for (size_t i = 0; i < worker->placeUses.size(); ++i)
        places[i].useCount += worker->placeUses[i];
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

  /// Walks every game of `db`, writing the rewritten ones to `output`
  /// (nullptr in practice mode).
  void processGames(RunContext& context, const GameDatabase& db, DatabaseWriter* output) {
    output_ = output;
    gamesInDatabase_ = db.gameCount();
    std::fprintf(stderr, "%d games reported\n", int(gamesInDatabase_));
    if (gamesInDatabase_ == 0) return;
    GameScan scan(context, db, gamesInDatabase_);
    workers_.clear();
    for (unsigned w = 0; w < scan.workers(); ++w) workers_.push_back(makeWorker());
    scan.orderedByChunk<Tidied>(
        [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
        [&](const ScanWorker& w, uint32_t, const RecordView& game, Tidied& out) {
          tidyGame(*workers_[w.index], game, *w.text, out);
          return true;
        },
        [&](uint32_t i, const Tidied& game, const std::string& text) {
          applyGame(i, game, text);
        },
        [&](const std::string& text) {
          if (!output_) return;
          output_->appendRecords(reinterpret_cast<const uint8_t*>(text.data()), records_.data(),
                                 records_.size());
          records_.clear();
        });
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
  std::unique_ptr<WorkerState> makeWorker() const {
    auto worker = std::make_unique<WorkerState>(practice_);
    worker->nameUses.assign(practice_ ? nameIndex_.size() : 0, 0);
    worker->placeUses.assign(practice_ ? placeIndex_.size() : 0, 0);
    PlayerRules& player = worker->playerRules;
    player.on = on_.player;
    player.nameSubstitutions = &nameIndex_;
    player.preferredNames = &preferredNames_;
    player.nameUseCounts = practice_ ? worker->nameUses.data() : nullptr;
    player.nameMemo = practice_ ? nullptr : &worker->nameMemo;
    SourceRules& source = worker->sourceRules;
    source.on = on_.source;
    source.placeSubstitutions = &placeIndex_;
    source.placeUseCounts = practice_ ? worker->placeUses.data() : nullptr;
    return worker;
  }

  // The per-game work, on any thread: rewrites the two texts and appends
  // what the game prints and writes to `text`.
  void tidyGame(WorkerState& worker, const RecordView& game, std::string& text,
                Tidied& out) const {
    if (!game.header.checksumValid()) {
      out.checksumError = true;
      return;
    }
    // The two texts, descrambled one behind the other, with room behind for
    // reading each as a block of fixed size.
    char readTexts[kStoredRoom];
    const GameHeader& h = game.header;
    const unsigned playersLength = h.playersLength();
    std::memcpy(readTexts, game.bytes + 14, h.textLength());
    scrambleText(h, reinterpret_cast<uint8_t*>(readTexts));
    const char* playersText = readTexts;
    const char* sourceText = readTexts + playersLength;
    out.offset = text.size();
    Text players, source;
    readStoredText(players, playersText, playersLength);
    readStoredText(source, sourceText, h.sourceLength());
    Text newPlayers = players;
    Text newSource = source;
    Text oldPlayers, oldSource;  // the texts as read, for the reports
    {
      MessageCapture capture(text);
      applyPlayerRules(newPlayers, worker.playerRules);
      if (practice_) oldPlayers = players;
      storeField(players, newPlayers);
      worker.sourceMemo.apply(newSource,
                              [&](Text& t) { applySourceRules(t, worker.sourceRules); });
      if (practice_) oldSource = source;
      storeField(source, newSource);
    }
    size_t at = text.size();
    out.messagesLength = uint32_t(at - out.offset);
    if (practice_) {
      out.playersChanged = describeChange(names_, oldPlayers, newPlayers, text);
      out.namesLength = uint32_t(text.size() - at);
      at = text.size();
      out.sourceChanged = describeChange(places_, oldSource, newSource, text);
      out.placesLength = uint32_t(text.size() - at);
      return;
    }
    GameHeader header = game.header;
    applyYearRule(header);
    // Only the header and the texts can change. The move scramble's key
    // comes from the move block's length alone, which stays, so the stored
    // moves, annotation and start position behind the texts are copied as
    // they are: descrambling and scrambling them again would give the same
    // bytes.
    const GameHeader& stored = game.header;
    const unsigned storedTexts = stored.textLength();
    const char* tail = reinterpret_cast<const char*>(game.bytes) + 14 + storedTexts;
    const uint32_t tailLength = game.length - 14 - storedTexts;
    if (players.length == stored.playersLength() && source.length == stored.sourceLength() &&
        std::memcmp(players.bytes, playersText, players.length) == 0 &&
        std::memcmp(source.bytes, sourceText, source.length) == 0) {
      // Texts that come out as they were read keep their stored bytes too.
      header.setChecksum();
      header.scramble();
      text.append(reinterpret_cast<const char*>(header.bytes), 14);
      text.append(reinterpret_cast<const char*>(game.bytes) + 14, game.length - 14);
      out.recordLength = game.length;
      return;
    }
    header.setPlayersLength(players.length);
    header.setSourceLength(source.length);
    header.setChecksum();
    uint8_t record[14 + 2 * 64];
    uint8_t* texts = record + 14;
    std::memcpy(texts, players.bytes, players.length);
    std::memcpy(texts + players.length, source.bytes, source.length);
    scrambleText(header, texts);
    const unsigned textLength = header.textLength();
    header.scramble();
    std::memcpy(record, header.bytes, 14);
    text.append(reinterpret_cast<const char*>(record), 14 + textLength);
    text.append(tail, tailLength);
    out.recordLength = 14 + textLength + tailLength;
  }

  // The ordered work, on the calling thread, in game order.
  void applyGame(uint32_t i, const Tidied& game, const std::string& text) {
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

  Switches on_;
  bool practice_;
  SubstitutionIndex nameIndex_;
  SubstitutionIndex placeIndex_;
  const StringTable& preferredNames_;
  std::vector<std::unique_ptr<WorkerState>> workers_;
  ChangeReport names_{"NAMES.TXT", "after:   \""};
  ChangeReport places_{"PLACES.TXT", "after :  \""};
  DatabaseWriter* output_ = nullptr;
  std::vector<DatabaseWriter::RecordSpan> records_;  // of the chunk being applied
  uint32_t gamesInDatabase_ = 0;
  uint32_t gamesSkipped_ = 0;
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
  if (header.year() == 1792) header.setYear(0);
}

void storeField(Text& field, const Text& rewritten) {
  if (rewritten.length > kReplaceLimit && rewritten.length > field.length) {
    printRuleMessage("\nNot enough space to process all substitutions in:\n\"%s\"\n",
                     field.c_str());
    return;
  }
  field = rewritten;
}

namespace {

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: TIDYNAME file.cbf [-practice]\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file\n\n");
  std::fprintf(out, "For example:\n");
  std::fprintf(out, "TIDYNAME MAINBASE.CBF\n");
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
  if (!createFailed && db.open(argv[1], gamebase::Access::Read, gamebase::Visits::InOrder)) {
    std::fprintf(stderr, "\n%s\n", argv[1]);
    if (practice) {
      normaliser.processGames(context, db, nullptr);
      db.close();
    } else if (output.create("TIDYNAME.CBF", "TIDYNAME.CBI", OutputFile::OldBytes::Overwrite)) {
      normaliser.processGames(context, db, &output);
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
