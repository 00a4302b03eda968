#include "headcsv.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "code_page.h"
#include "console.h"
#include "game_scan.h"

namespace headcsv {

using namespace gamebase;

namespace {

// The longest row without its database field: three texts of at most 63
// bytes, each up to three UTF-8 bytes per byte plus two quotes, and the
// numbers, flags and commas (well under 100 bytes).
constexpr size_t kRowBytes = 3 * (3 * 63 + 2) + 128;

// What a byte asks of the field it is in: quotes around the field, or
// conversion to UTF-8.
constexpr uint8_t kQuote = 1;
constexpr uint8_t kHigh = 2;

constexpr std::array<uint8_t, 256> makeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (unsigned c : {unsigned(','), unsigned('"'), unsigned('\r'), unsigned('\n')})
    classes[c] = kQuote;
  for (unsigned c = 0x80; c < 256; ++c) classes[c] = kHigh;
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = makeByteClasses();

char* putField(char* p, const uint8_t* text, size_t n, bool raw) {
  unsigned classes = 0;
  for (size_t i = 0; i < n; ++i) classes |= kByteClasses[text[i]];
  if (raw) classes &= ~unsigned(kHigh);
  // Most texts are plain ASCII without a comma or quote: copied whole.
  if (classes == 0) {
    // An empty text may come without storage at all.
    if (n > 0) std::memcpy(p, text, n);
    return p + n;
  }
  const bool quoted = classes & kQuote;
  if (quoted) *p++ = '"';
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = text[i];
    if (c < 0x80 || raw) {
      if (c == '"') *p++ = '"';
      *p++ = char(c);
    } else {
      const Utf8Char& u = kUtf8OfByte[c];
      std::memcpy(p, u.bytes, 3);  // the unused bytes are overwritten next
      p += u.length;
    }
  }
  if (quoted) *p++ = '"';
  return p;
}

char* putField(char* p, std::string_view text, bool raw) {
  return putField(p, reinterpret_cast<const uint8_t*>(text.data()), text.size(), raw);
}


// A number where 0 means none: the empty field.
char* putOptional(char* p, uint32_t v) { return v == 0 ? p : appendDecimal(p, v); }

char* putOpening(char* p, unsigned eco, unsigned subCode) {
  unsigned v = eco - 1;
  unsigned number = v % 100;
  *p++ = char('A' + v / 100);
  *p++ = char('0' + number / 10);
  *p++ = char('0' + number % 10);
  *p++ = '/';
  // The sub-code has seven bits: two digits, or three from 100 up.
  if (subCode >= 100) *p++ = char('0' + subCode / 100);
  *p++ = char('0' + subCode / 10 % 10);
  *p++ = char('0' + subCode % 10);
  return p;
}

char* putResult(char* p, unsigned result) {
  switch (result) {
    case 0: std::memcpy(p, "0-1", 3); return p + 3;
    case 1: std::memcpy(p, "1/2-1/2", 7); return p + 7;
    case 2: std::memcpy(p, "1-0", 3); return p + 3;
    default: return appendDecimal(p, result);
  }
}

char* putFlag(char* p, bool on) {
  *p++ = on ? '1' : '0';
  return p;
}

// A stored text ends at its length or at a zero byte inside it, whichever
// comes first, as the other programs read it.
std::string_view textUpToZero(const uint8_t* text, size_t n) {
  const void* zero = std::memchr(text, 0, n);
  if (zero) n = size_t(static_cast<const uint8_t*>(zero) - text);
  return std::string_view(reinterpret_cast<const char*>(text), n);
}

void printUsage() {
  std::fprintf(stderr, "Syntax: HEADCSV [-raw] file.cbf ...\n");
  std::fprintf(stderr, "where \"file\" is a database name (can use wildcards)\n\n");
  std::fprintf(stderr, "Writes every game header as one CSV row to standard output,\n");
  std::fprintf(stderr, "the texts converted from code page 437 to UTF-8;\n");
  std::fprintf(stderr, "-raw writes the texts' bytes as they are stored\n\n");
  std::fprintf(stderr, "HEADCSV MAINBASE.CBF >GAMES.CSV\n");
}

// Hands the gathered rows to standard output; false once a write fell short.
}  // namespace

std::string_view headerRow() {
  return "database,game,white,black,source,year,result,white_rating,black_rating,eco,"
         "moves,deleted,checksum_valid,start_position,length\n";
}

std::string databaseField(std::string_view name) {
  std::string field;
  field.resize(2 * name.size() + 3);
  char* begin = field.data();
  char* end = putField(begin, name, true);
  *end++ = ',';
  field.resize(size_t(end - begin));
  return field;
}

void appendField(std::string& out, std::string_view text, bool raw) {
  const size_t at = out.size();
  out.resize(at + 3 * text.size() + 2);
  char* begin = out.data() + at;
  out.resize(at + size_t(putField(begin, text, raw) - begin));
}

void appendOpening(std::string& out, unsigned eco, unsigned subCode) {
  char text[8];
  out.append(text, size_t(putOpening(text, eco, subCode) - text));
}

void appendRow(std::string& out, std::string_view databaseField, uint32_t gameNumber,
               const GameRecord& game, bool raw) {
  const GameHeader& h = game.header;
  uint8_t text[128];
  const unsigned playersLength = h.playersLength();
  const unsigned sourceLength = h.sourceLength();
  // A copy of fixed size compiles to a few wide moves, where one of the
  // texts' own length costs a slow string instruction; it may only read
  // past the texts while the record lasts.
  if (game.length >= 14 + sizeof text)
    std::memcpy(text, game.bytes + 14, sizeof text);
  else
    std::memcpy(text, game.bytes + 14, playersLength + sourceLength);
  scrambleText(h, text);
  PlayerNames names;
  splitPlayers(textUpToZero(text, playersLength), names);
  std::string_view source = textUpToZero(text + playersLength, sourceLength);

  char row[kRowBytes];
  char* p = appendDecimal(row, gameNumber);
  *p++ = ',';
  p = putField(p, names.white, raw);
  *p++ = ',';
  p = putField(p, names.black, raw);
  *p++ = ',';
  p = putField(p, source, raw);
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
  p = appendDecimal(p, h.moveCount());
  *p++ = ',';
  p = putFlag(p, h.isDeleted());
  *p++ = ',';
  p = putFlag(p, h.checksumValid());
  *p++ = ',';
  p = putFlag(p, h.hasStartPosition());
  *p++ = ',';
  p = appendDecimal(p, game.length);
  *p++ = '\n';

  out.append(databaseField);
  out.append(row, size_t(p - row));
}

int run(int argc, char** argv) {
  bool raw = false;
  int first = 1;
  if (argc >= 2 && equalsIgnoringCase(argv[1], "-raw")) {
    raw = true;
    first = 2;
  }
  if (first >= argc) {
    printUsage();
    return 1;
  }

  bool writing = std::fwrite(headerRow().data(), 1, headerRow().size(), stdout) ==
                 headerRow().size();
  bool anyOpened = false;
  GameDatabase db;
  for (int a = first; a < argc && writing; ++a) {
    if (!db.open(argv[a], true, true)) continue;
    anyOpened = true;
    const std::string field = databaseField(argv[a]);
    // Rows are formatted on the threads into their chunk's text, one after
    // the other in game order, and each chunk's rows are written in one go.
    struct Row {};
    GameScan(db, db.gameCount())
        .run<Row>(
            [](uint32_t, uint32_t) {},
            [&](const ScanWorker& worker, uint32_t i, const GameRecord& game, Row&) {
              appendRow(*worker.text, field, i + 1, game, raw);
              return true;
            },
            [](uint32_t, const Row&) {},
            [&](const std::string& rows) {
              if (writing && !rows.empty())
                writing = std::fwrite(rows.data(), 1, rows.size(), stdout) == rows.size();
            });
    db.close();
  }
  const bool written = standardOutputWritten();
  return anyOpened && written ? 0 : 1;
}

}  // namespace headcsv
