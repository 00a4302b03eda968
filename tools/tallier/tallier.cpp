#include "tallier.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "name_table.h"
#include "players_text.h"
#include "tally_report.h"
#include "text_input.h"

namespace tallier {

using namespace gamebase;

namespace {

// The names of the whole run: every name once, and each thread's counters.
struct Count {
  NameTable names;
  NameViews<Tally> views{names};
  uint64_t gamesBefore = 0;  // of the databases counted so far
};

// What a game hands to the pass in game order: the records of its two names
// where they may appear first (nullptr where not).
struct FirstNames {
  NameRecord* record[2];
};

// Where one side of game `game` (counted over the whole run) meets its name:
// White's comes before Black's.
uint64_t placeOf(uint64_t game, unsigned side) { return game * 2 + side; }

// Counts the games of `db` into the threads' views, printing the
// games-reported line and the progress lines; each progress line shows how
// many names the games before it held, as a front-to-back count does. False
// when memory ran out for the names.
bool countDatabase(RunContext& context, const GameDatabase& db, Count& count) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%ld games reported\n", long(n));
  if (n == 0) return true;
  const uint64_t base = count.gamesBefore;
  count.gamesBefore += n;
  GameScan scan(context, db, n);
  // A chunk of many names new to its thread takes longer to decode; with
  // more chunks held, the other threads go on meanwhile.
  scan.allowRunAhead(8);
  if (!count.views.prepare(scan.workers())) return false;
  scan.ordered<FirstNames>(
      [&](uint32_t i, uint32_t percent) {
        std::fprintf(stderr, "%ld%%, %d/%d\r", long(percent), int(count.names.numbered()), int(i));
      },
      [&](const ScanWorker& worker, uint32_t i, const RecordView& game, FirstNames& first) {
        PlayersText text;
        if (!readPlayers(game, text)) return false;
        const NameKey keys[2] = {nameKey(text.bytes, text.whiteLength),
                                 nameKey(text.bytes + text.blackStart, text.blackLength)};
        NameView<Tally>& view = count.views[worker.index];
        view.prefetch(keys[0]);
        view.prefetch(keys[1]);
        const GameCounters counters = countersOf(game.header.result());
        if (Tally* t = view.meet(keys[0], placeOf(base + i, 0), first.record[0]))
          ++t->count[counters.white];
        if (Tally* t = view.meet(keys[1], placeOf(base + i, 1), first.record[1]))
          ++t->count[counters.black];
        return first.record[0] || first.record[1];
      },
      [&](uint32_t i, FirstNames& first) {
        for (unsigned side = 0; side < 2; ++side)
          if (first.record[side])
            count.names.numberIfFirst(*first.record[side], placeOf(base + i, side));
      });
  return !count.views.outOfMemory();
}

// Reads every argument: the limit, and the databases, each counted. False
// when memory ran out for the names.
bool countArguments(RunContext& context, int argc, char** argv, Count& count, int32_t& limit) {
  GameDatabase db;
  for (int a = 1; a < argc; ++a) {
    const char* arg = argv[a];
    if (std::strncmp(arg, "-limit=", 7) == 0) {
      limit = parseInt(arg + 7);
      continue;
    }
    for (const std::string& name : expandDatabaseName(arg)) {
      if (!db.open(name, Access::Read, Visits::InOrder)) continue;
      std::fprintf(stderr, "\nReading file \"%s\"\n", name.c_str());
      const bool counted = countDatabase(context, db, count);
      db.close();
      if (!counted) return false;
    }
  }
  return true;
}

// The rows, the threads' counters combined per name, and their order in the
// report into `order`. False when memory for them ran out.
bool sortedRows(RunContext& context, Count& count, std::vector<TallyRow>& rows,
                std::vector<uint32_t>& order) {
  const uint32_t names = count.names.numbered();
  rows.resize(names);
  auto add = [&](const NameRecord& name, const Tally& part) {
    TallyRow& row = rows[name.number()];
    row.name = name.name();
    for (unsigned c = 0; c < 4; ++c) row.tally.count[c] += part.count[c];
  };
  if (!count.views.combine(context, add)) return false;
  std::fprintf(stderr, "\nSorting Index...");
  order.resize(names);
  return sortRows(context, std::span<const TallyRow>(rows.data(), names), order.data());
}

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: TALLIER file.cbf [-limit=num]\n");
  std::fprintf(out, "where \"file\" is the name of the ChessBase file (can use wildcards)\n");
  std::fprintf(out, "and num is the number of names to display\n\n");
  std::fprintf(out, "TALLIER *.CBF -limit=20\n");
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "TALLIER", printUsage))
    return *answered;
  std::fprintf(stderr, "\nTALLIER 0.2\n\n");
  if (argc < 2) {
    printUsage(stderr);
    return 1;
  }
  Stopwatch clock;
  std::fprintf(stderr, "Building Index...");
  int32_t limit = -1;
  Count count;
  bool counted = false;
  try {
    counted = countArguments(context, argc, argv, count, limit);
  } catch (const std::bad_alloc&) {
  }
  if (!counted) {
    std::fprintf(stderr, "\nNot enough memory for more than %u names\n", count.names.size());
    return 1;
  }
  const uint32_t names = count.names.numbered();
  std::vector<TallyRow> rows;
  std::vector<uint32_t> order;
  bool sorted = false;
  try {
    sorted = sortedRows(context, count, rows, order);
    if (sorted) {
      std::fprintf(stderr, "\n\n");
      printReport(stdout, std::span<const TallyRow>(rows.data(), names), order.data(),
                  rowsToPrint(limit, names));
    }
  } catch (const std::bad_alloc&) {
    sorted = false;
  }
  if (!sorted) {
    std::fprintf(stderr, "\nNot enough memory to sort %u names\n", names);
    return 1;
  }
  if (!standardOutputWritten()) return 1;
  std::fprintf(stderr, "\nDone in %.2f seconds\n", double(clock.elapsedSeconds()));
  return 0;
}

}  // namespace tallier
