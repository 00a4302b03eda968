#include "main_line.h"
#include "scrambles.h"
#include "headcsv.h"

#include <array>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "code_page.h"
#include "command_line.h"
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

// One bit per byte of a 64-byte window of a game's text (bit i for byte i):
// zero bytes, '-', bytes that make a field quoted, double quotes (which are
// doubled too), bytes of 0x80 and up.
struct ByteMasks {
  uint64_t zero = 0;
  uint64_t dash = 0;
  uint64_t quote = 0;
  uint64_t doubled = 0;
  uint64_t high = 0;
};

#if defined(__SSE2__)
// Sets the bits of 16 bytes `v` that lie at bit `shift` on in `m`.
void addBlock(ByteMasks& m, __m128i v, unsigned shift) {
  auto bitsOf = [](__m128i equal) { return uint64_t(uint16_t(_mm_movemask_epi8(equal))); };
  const __m128i doubled = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i quote = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), doubled),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
  m.zero |= bitsOf(_mm_cmpeq_epi8(v, _mm_setzero_si128())) << shift;
  m.dash |= bitsOf(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))) << shift;
  m.quote |= bitsOf(quote) << shift;
  m.doubled |= bitsOf(doubled) << shift;
  m.high |= bitsOf(v) << shift;
}

// The text scramble's keys: a text of n bytes has its byte j XORed with
// s * 3^(n - 1 - j) (modulo 256), s = 3n modulo 256. Powers of 3 repeat
// every 64 steps, so row s holds s * 3^((127 - i) mod 64) at i, and the keys
// of bytes j .. j + 15 stand in it from ((j - n) mod 64) on.
struct TextKeys {
  uint8_t rows[256][80];
};

constexpr TextKeys makeTextKeys() {
  TextKeys keys{};
  uint8_t pow3[64]{};
  uint8_t power = 1;
  for (int u = 0; u < 64; ++u) {
    pow3[u] = power;
    power = uint8_t(power * 3);
  }
  for (int start = 0; start < 256; ++start)
    for (int i = 0; i < 80; ++i) keys.rows[start][i] = uint8_t(start * pow3[(127 - i) & 63]);
  return keys;
}

constexpr TextKeys kTextKeys = makeTextKeys();
#else
ByteMasks classify(const uint8_t* bytes) {
  ByteMasks m;
  for (int i = 0; i < 64; ++i) {
    m.zero |= uint64_t(bytes[i] == 0) << i;
    m.dash |= uint64_t(bytes[i] == '-') << i;
    m.quote |= uint64_t((kByteClasses[bytes[i]] & kQuote) != 0) << i;
    m.doubled |= uint64_t(bytes[i] == '"') << i;
    m.high |= uint64_t(bytes[i] >= 0x80) << i;
  }
  return m;
}
#endif

// The masks of a text's 128 bytes (bytes 0 .. 63 and 64 .. 127), and those
// of the 64 bytes from `at` (below 64) on.
struct TextMasks {
  ByteMasks low;
  ByteMasks high;

  ByteMasks from(unsigned at) const {
    if (at == 0) return low;
    auto join = [at](uint64_t lower, uint64_t upper) { return lower >> at | upper << (64 - at); };
    return ByteMasks{join(low.zero, high.zero), join(low.dash, high.dash),
                     join(low.quote, high.quote), join(low.doubled, high.doubled),
                     join(low.high, high.high)};
  }
};

// Descrambles the text of `game` (at most 126 bytes) into `text` and
// classifies its bytes. Bytes behind the text are left as they happen to
// be: no field reaches them.
TextMasks readText(const RecordView& game, uint8_t* text) {
  const GameHeader& h = game.header;
  const unsigned n = h.textLength();
  // A record long enough is read in place, 128 bytes of fixed size; the
  // text of a shorter one is copied first (zeros stored behind it cost more
  // than the rest of a plain row).
  const uint8_t* stored = game.bytes + 14;
  if (game.length < 14 + 128) {
    copyTextBytes(text, stored, n);
    stored = text;
  }
  TextMasks masks;
#if defined(__SSE2__)
  // Sixteen bytes at a time, each stored once and classified from the same
  // register: a text descrambled in place in pieces of its own and read back
  // in wider ones made the processor wait for the stores.
  const uint8_t* keys = kTextKeys.rows[uint8_t(3 * n)];
  for (unsigned k = 0; k < 8; ++k) {
    const __m128i v = _mm_xor_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + 16 * k)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + ((16 * k - n) & 63))));
    _mm_store_si128(reinterpret_cast<__m128i*>(text + 16 * k), v);
    addBlock(k < 4 ? masks.low : masks.high, v, 16 * (k & 3));
  }
#else
  if (stored != text) std::memcpy(text, stored, 128);
  scrambleText(h, text);
  masks.low = classify(text);
  masks.high = classify(text + 64);
#endif
  return masks;
}

// Bits 0 .. n - 1 (n at most 64).
uint64_t bitsBelow(unsigned n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

// Where a text of at most 63 bytes ends: at its first zero byte, else after
// `length` bytes.
unsigned endOfText(const ByteMasks& m, unsigned length) {
  return unsigned(__builtin_ctzll(m.zero | uint64_t(1) << length));
}

// Puts the field of window bytes [from, to) (to - from < 64), as putField
// does. The common fields are one copy of fixed size: plain ones, and those
// quoted for a comma, CR or LF only (names are stored as "Surname,Initial").
// Such a copy may write up to 66 bytes from `p` on and read 64 bytes from
// `window + from`.
char* putWindowField(char* p, const uint8_t* window, const ByteMasks& m, unsigned from,
                     unsigned to, bool raw) {
  const uint64_t range = bitsBelow(to) & ~bitsBelow(from);
  if (((m.doubled | (raw ? 0 : m.high)) & range) == 0) {
    const bool quoted = (m.quote & range) != 0;
    *p = '"';
    p += quoted;
    std::memcpy(p, window + from, 64);
    p += to - from;
    *p = '"';
    return p + quoted;
  }
  return putField(p, window + from, to - from, raw);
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
               const RecordView& game, bool raw) {
  const GameHeader& h = game.header;
  // The text (at most 126 bytes), and room behind it for the 64-byte
  // copies below, which read past the text's end.
  alignas(16) uint8_t text[128 + 64];
  const unsigned playersLength = h.playersLength();
  const unsigned sourceLength = h.sourceLength();
  const TextMasks masks = readText(game, text);
  // Each text ends at its length or at a zero byte inside it, whichever
  // comes first, as the other programs read it; the players split at their
  // first '-' (both names empty without one).
  const ByteMasks& players = masks.low;
  const unsigned playersEnd = endOfText(players, playersLength);
  const uint64_t dashes = players.dash & bitsBelow(playersEnd);
  const uint8_t* source = text + playersLength;
  const ByteMasks sourceMasks = masks.from(playersLength);
  const unsigned sourceEnd = endOfText(sourceMasks, sourceLength);

  // The row, with room for the last copy of fixed size.
  char row[kRowBytes + 66];
  char* p = appendDecimal(row, gameNumber);
  *p++ = ',';
  if (dashes != 0) {
    const unsigned dash = unsigned(__builtin_ctzll(dashes));
    p = putWindowField(p, text, players, 0, dash, raw);
    *p++ = ',';
    p = putWindowField(p, text, players, dash + 1, playersEnd, raw);
  } else {
    *p++ = ',';
  }
  *p++ = ',';
  p = putWindowField(p, source, sourceMasks, 0, sourceEnd, raw);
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

namespace {

// Writes the rows of every game of `db` to standard output, `field` in
// front of each; `writing` turns false when a write fails.
void writeRows(RunContext& context, const GameDatabase& db, const std::string& field, bool raw, bool& writing) {
  // Rows are formatted on the threads into their chunk's text, one after
  // the other in game order, and each chunk's rows are written in one go.
  struct Row {};
  GameScan(context, db, db.gameCount())
      .orderedByChunk<Row>(
          [](uint32_t, uint32_t) {},
          [&](const ScanWorker& worker, uint32_t i, const RecordView& game, Row&) {
            appendRow(*worker.text, field, i + 1, game, raw);
            return true;
          },
          [](uint32_t, const Row&) {},
          [&](const std::string& rows) {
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
  for (int a = first; a < argc && writing; ++a) {
    for (const std::string& name : expandDatabaseName(argv[a])) {
      if (!writing) break;
      if (!db.open(name, gamebase::Access::Read, gamebase::Visits::InOrder)) continue;
      anyOpened = true;
      writeRows(context, db, databaseField(name), raw, writing);
      db.close();
    }
  }
  const bool written = standardOutputWritten();
  return anyOpened && written ? 0 : 1;
}

}  // namespace headcsv
