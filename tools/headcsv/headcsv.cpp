#include "headcsv.h"

#include <cstdio>
#include <vector>
#include <cstring>

#include "command_line.h"
#include "console.h"
#include "game_scan.h"
#include "row_texts.h"
#include "text_appender.h"

namespace headcsv {

using namespace gamebase;

namespace {

// The room for a row without its database field: the text columns, and the
// numbers, flags and commas behind them (well under 100 bytes).
constexpr size_t kRowBytes = kTextColumnsRoom + 128;

char* putText(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// A number where 0 means none: the empty field.
char* putOptional(char* p, uint32_t v) { return v == 0 ? p : putUnsigned(p, v); }

// Two digits at least, as "%02u" prints them.
char* putTwoDigits(char* p, unsigned v) {
  if (v < 10) *p++ = '0';
  return putUnsigned(p, v);
}

// The opening code and its sub-code as LINEUP's ECO key shows them: C68/05.
char* putOpening(char* p, unsigned eco, unsigned subCode) {
  const unsigned v = eco - 1;
  *p++ = char('A' + v / 100);
  p = putTwoDigits(p, v % 100);
  *p++ = '/';
  return putTwoDigits(p, subCode);
}

char* putResult(char* p, unsigned result) {
  switch (result) {
    case 0: return putText(p, "0-1");
    case 1: return putText(p, "1/2-1/2");
    case 2: return putText(p, "1-0");
    default: return putUnsigned(p, result);
  }
}

char* putFlag(char* p, bool on) {
  *p++ = on ? '1' : '0';
  return p;
}

void printUsage(FILE* out) {
  std::fprintf(out, "Syntax: HEADCSV [-raw] file.cbf ...\n");
  std::fprintf(out, "where \"file\" is a database name (can use wildcards)\n\n");
  std::fprintf(out, "Writes every game header as one CSV row to standard output,\n");
  std::fprintf(out, "the texts converted from code page 437 to UTF-8;\n");
  std::fprintf(out, "-raw writes the texts' bytes as they are stored\n\n");
  std::fprintf(out, "HEADCSV MAINBASE.CBF >GAMES.CSV\n");
}

}  // namespace

std::string_view headerRow() {
  return "database,game,white,black,source,year,result,white_rating,black_rating,eco,"
         "moves,deleted,checksum_valid,start_position,length\n";
}

std::string databaseField(std::string_view name) {
  std::string field;
  field.resize(3 * name.size() + 3);
  char* begin = field.data();
  char* end = putField(begin, name, true);
  *end++ = ',';
  field.resize(size_t(end - begin));
  return field;
}

void appendRow(std::string& out, std::string_view databaseField, uint32_t gameNumber,
               const RecordView& game, bool raw) {
  const GameHeader& h = game.header;
  char row[kRowBytes];
  char* p = putUnsigned(row, gameNumber);
  *p++ = ',';
  p = putTextColumns(p, game, raw);
  *p++ = ',';
  p = putOptional(p, h.year());
  *p++ = ',';
  p = putResult(p, h.result());
  *p++ = ',';
  p = putOptional(p, h.whiteElo());
  *p++ = ',';
  p = putOptional(p, h.blackElo());
  *p++ = ',';
  if (h.eco() != 0) p = putOpening(p, h.eco(), h.ecoSubCode());
  *p++ = ',';
  p = putUnsigned(p, h.moveCount());
  *p++ = ',';
  p = putFlag(p, h.isDeleted());
  *p++ = ',';
  p = putFlag(p, h.checksumValid());
  *p++ = ',';
  p = putFlag(p, h.hasStartPosition());
  *p++ = ',';
  p = putUnsigned(p, game.length);
  *p++ = '\n';

  out.append(databaseField);
  out.append(row, size_t(p - row));
}

namespace {

// Writes the rows of every game of `db` to standard output, `field` in
// front of each; `writing` turns false when a write fails.
void writeRows(RunContext& context, const GameDatabase& db, const std::string& field, bool raw,
               bool& writing) {
  // The workers format the rows into their chunk's text; the text reaches
  // standard output in game order.
  GameScan(context, db, db.gameCount())
      .emit([](uint32_t, uint32_t) {},
            [&](const ScanWorker& worker, uint32_t i, const RecordView& game) {
              appendRow(*worker.text, field, i + 1, game, raw);
            },
            [&](std::string_view rows) {
              if (writing && !rows.empty())
                writing = std::fwrite(rows.data(), 1, rows.size(), stdout) == rows.size();
            });
}

}  // namespace

int run(RunContext& context, int argc, char** argv) {
  if (const auto answered = answerHelpOrVersion(argc, argv, "HEADCSV", printUsage))
    return *answered;
  bool raw = false;
  int first = 1;
  if (argc >= 2 && equalsIgnoringCase(argv[1], "-raw")) {
    raw = true;
    first = 2;
  }
  if (first >= argc) {
    printUsage(stderr);
    return 1;
  }

  bool writing = std::fwrite(headerRow().data(), 1, headerRow().size(), stdout) ==
                 headerRow().size();
  bool anyOpened = false;
  GameDatabase db;
  const std::vector<std::string> names =
      expandDatabaseNames(argumentsOf(argc, argv).subspan(size_t(first) - 1));
  for (const std::string& name : names) {
    if (!writing) break;
    if (!db.open(name, Access::Read, Visits::InOrder)) continue;
    anyOpened = true;
    writeRows(context, db, databaseField(name), raw, writing);
    db.close();
  }
  const bool written = standardOutputWritten();
  return anyOpened && written ? 0 : 1;
}

}  // namespace headcsv
