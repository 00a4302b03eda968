#include "row_texts.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "code_page.h"
#include "scrambles.h"

namespace headcsv {

using gamebase::GameHeader;
using gamebase::RecordView;

namespace {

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

std::string_view upToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// One bit per byte of 64 bytes of a game's texts (bit i for byte i): zero
// bytes, '-', bytes that make a field quoted, double quotes (which are
// doubled too), bytes of 0x80 and up.
struct ByteMasks {
  uint64_t zero = 0;
  uint64_t dash = 0;
  uint64_t quote = 0;
  uint64_t doubled = 0;
  uint64_t high = 0;
};

// The masks of a window's 128 bytes (bytes 0 .. 63 and 64 .. 127), and those
// of the 64 bytes from `at` (below 64) on.
struct WindowMasks {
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

#if defined(__SSE2__)
// Sets the bits of the 16 bytes `v` in `m`, from bit `shift` on.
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
#endif

// Classifies the 128 bytes of `window` (16-byte aligned).
WindowMasks classify(const uint8_t* window) {
  WindowMasks masks;
#if defined(__SSE2__)
  for (unsigned k = 0; k < 8; ++k)
    addBlock(k < 4 ? masks.low : masks.high,
             _mm_load_si128(reinterpret_cast<const __m128i*>(window + 16 * k)), 16 * (k & 3));
#else
  for (unsigned i = 0; i < 128; ++i) {
    ByteMasks& m = i < 64 ? masks.low : masks.high;
    const uint8_t b = window[i];
    const unsigned bit = i & 63;
    m.zero |= uint64_t(b == 0) << bit;
    m.dash |= uint64_t(b == '-') << bit;
    m.quote |= uint64_t((kByteClasses[b] & kQuote) != 0) << bit;
    m.doubled |= uint64_t(b == '"') << bit;
    m.high |= uint64_t(b >= 0x80) << bit;
  }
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

// Puts the field of bytes [from, to) of `bytes` (to < 64), whose masks are
// `m`, as putField does. The common fields are one copy of fixed size: plain
// ones, and those quoted for a comma, CR or LF only (names are stored as
// "Surname,Initial"). Such a copy writes up to 66 bytes from `p` on and
// reads the 64 bytes from `bytes + from`.
char* putMaskedField(char* p, const uint8_t* bytes, const ByteMasks& m, unsigned from,
                     unsigned to, bool raw) {
  const uint64_t range = bitsBelow(to) & ~bitsBelow(from);
  if (((m.doubled | (raw ? 0 : m.high)) & range) == 0) {
    const bool quoted = (m.quote & range) != 0;
    *p = '"';
    p += quoted;
    std::memcpy(p, bytes + from, 64);
    p += to - from;
    *p = '"';
    return p + quoted;
  }
  return putField(p, std::string_view(reinterpret_cast<const char*>(bytes) + from, to - from), raw);
}

}  // namespace

char* putField(char* p, std::string_view text, bool raw) {
  unsigned classes = 0;
  for (char c : text) classes |= kByteClasses[uint8_t(c)];
  if (raw) classes &= ~unsigned(kHigh);
  // Most texts are plain ASCII without a comma or quote: copied whole.
  if (classes == 0) {
    // An empty text may come without storage at all.
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  const bool quoted = classes & kQuote;
  if (quoted) *p++ = '"';
  for (char byte : text) {
    const uint8_t c = uint8_t(byte);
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

// A fast path (it gains more than a tenth of HEADCSV's time under make bench;
// fuzz/headcsv_row_fuzz.cpp holds it to reference::putTextColumns): the
// texts are classified sixteen bytes at a time, and the common fields copied
// in pieces of fixed size.
char* putTextColumns(char* p, const RecordView& game, bool raw) {
  const GameHeader& h = game.header;
  // Both texts (at most 126 bytes). A field starts in the first 64 bytes
  // of either text, which all lie in the window, so the 64 bytes that
  // putMaskedField reads from a field's start lie in it too.
  alignas(16) uint8_t window[128];
  gamebase::descrambleTextWindow(h, game.storedText(), game.bytesFromText(), window, 128);
  const WindowMasks masks = classify(window);
  const unsigned playersLength = h.playersLength();
  const ByteMasks& players = masks.low;
  const unsigned playersEnd = endOfText(players, playersLength);
  const uint64_t dashes = players.dash & bitsBelow(playersEnd);
  const ByteMasks source = masks.from(playersLength);
  const unsigned sourceEnd = endOfText(source, h.sourceLength());
  if (dashes != 0) {
    const unsigned dash = unsigned(__builtin_ctzll(dashes));
    p = putMaskedField(p, window, players, 0, dash, raw);
    *p++ = ',';
    p = putMaskedField(p, window, players, dash + 1, playersEnd, raw);
  } else {
    *p++ = ',';
  }
  *p++ = ',';
  return putMaskedField(p, window + playersLength, source, 0, sourceEnd, raw);
}

namespace reference {

char* putTextColumns(char* p, const RecordView& game, bool raw) {
  const GameHeader& h = game.header;
  uint8_t bytes[128];
  std::memcpy(bytes, game.storedText(), h.textLength());
  gamebase::reference::scrambleText(h, bytes);
  const std::string_view texts(reinterpret_cast<const char*>(bytes), h.textLength());
  const std::string_view players = upToZero(texts.substr(0, h.playersLength()));
  const std::string_view source = upToZero(texts.substr(h.playersLength()));
  const size_t dash = players.find('-');
  if (dash != std::string_view::npos) {
    p = putField(p, players.substr(0, dash), raw);
    *p++ = ',';
    p = putField(p, players.substr(dash + 1), raw);
  } else {
    *p++ = ',';
  }
  *p++ = ',';
  return putField(p, source, raw);
}

}  // namespace reference

}  // namespace headcsv
