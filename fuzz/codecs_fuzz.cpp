// The record codecs against plain byte-at-a-time versions written from the
// format's rules: the header scramble, the text and move scrambles, the
// removal of variations and comment marks, the word-wise main line (alone
// and as a record's) and TWINHUNT's move checksums. The fast versions work eight bytes at a time;
// every buffer here has exactly the length the header gives, so a word
// read or written past its end is reported.
//
// Input: 14 decoded header bytes, then the bytes of the texts and the move
// block (the move block length is set to what is left, at most 65535).
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "crc.h"
#include "fuzz_support.h"
#include "header.h"
#include "main_line.h"
#include "record_view.h"
#include "scrambles.h"
#include "signature.h"

namespace {

using gamebase::GameHeader;
using fuzzing::fail;
using Bytes = std::vector<uint8_t>;

void textScramble(const GameHeader& h, uint8_t* text) {
  const unsigned n = h.textLength();
  uint8_t key = uint8_t(3 * n);
  for (unsigned k = n; k-- > 0;) {
    text[k] ^= key;
    key = uint8_t(key * 3);
  }
}

void moveScramble(const GameHeader& h, uint8_t* moves) {
  const unsigned m = h.moveBlockLength();
  if (m <= 1) return;
  uint8_t key = uint8_t(49 * h.bytes[3]);
  for (unsigned k = m - 1; k >= 1; --k) {
    moves[k] ^= key;
    key = uint8_t(key * 7);
  }
}

// Variations removed as the format describes it, one byte at a time.
bool removeVariations(Bytes& moves) {
  int16_t depth = 0;
  size_t start = 0, i = 0;
  while (i < moves.size()) {
    const uint8_t b = moves[i];
    if (b == 255) {
      if (depth == 0) start = i;
      ++depth;
    } else if (b == 128) {
      --depth;
      if (depth == 0) {
        moves.erase(moves.begin() + long(start), moves.begin() + long(i) + 1);
        i = start;
        continue;
      }
    }
    ++i;
  }
  return depth == 0;
}

void clearCommentMarks(Bytes& moves) {
  for (uint8_t& b : moves)
    if (b != 255 && b != 128) b &= 0x7F;
}

uint32_t crcOf(const Bytes& bytes) {
  uint32_t crc = twinhunt::kCrcStart;
  for (uint8_t b : bytes) crc = twinhunt::crcByte(crc, b);
  return crc;
}

// A heap block of exactly the bytes given (at least one byte, so that even
// an empty block has an address AddressSanitizer guards).
struct Exact {
  explicit Exact(const Bytes& b) : bytes(new uint8_t[b.empty() ? 1 : b.size()]), size(b.size()) {
    if (size) std::memcpy(bytes, b.data(), size);
  }
  ~Exact() { delete[] bytes; }
  Bytes copy() const { return Bytes(bytes, bytes + size); }
  uint8_t* bytes;
  size_t size;
};

void checkHeader(const uint8_t* raw) {
  GameHeader h;
  std::memcpy(h.bytes, raw, 14);
  GameHeader round = h;
  round.descramble();
  round.scramble();
  if (std::memcmp(round.bytes, h.bytes, 14) != 0) fail("descramble then scramble changed a header");
  round = h;
  round.scramble();
  round.descramble();
  if (std::memcmp(round.bytes, h.bytes, 14) != 0) fail("scramble then descramble changed a header");
  // The setters keep every bit they do not own.
  GameHeader e = h;
  e.setEco(raw[0] | raw[1] << 8);
  if (e.eco() != ((raw[0] | raw[1] << 8) & 0x1FF) || e.playersLength() != h.playersLength() ||
      e.sourceLength() != h.sourceLength() || e.hasStartPosition() != h.hasStartPosition() ||
      e.isDeleted() != h.isDeleted() || (e.bytes[10] & 0x40) != (h.bytes[10] & 0x40))
    fail("setEco");
  e = h;
  e.setEcoSubCode(raw[2]);
  if (e.ecoSubCode() != (raw[2] & 0x7Fu) || (e.bytes[11] & 0x40) != (h.bytes[11] & 0x40))
    fail("setEcoSubCode");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14) return 0;
  checkHeader(data);
  GameHeader h;
  std::memcpy(h.bytes, data, 14);
  const Bytes rest(data + 14, data + size);

  // Texts: the first playersLength + sourceLength bytes (zeros past the input).
  Bytes text(h.textLength(), 0);
  std::copy_n(rest.begin(), std::min(text.size(), rest.size()), text.begin());
  {
    Exact fast(text);
    gamebase::scrambleText(h, fast.bytes);
    Bytes slow = text;
    textScramble(h, slow.data());
    if (fast.copy() != slow) fail("scrambleText");
    gamebase::scrambleText(h, fast.bytes);
    if (fast.copy() != text) fail("scrambleText is not its own inverse");
  }

  // The move block: everything behind the header.
  const Bytes stored(rest.begin(), rest.begin() + long(std::min<size_t>(rest.size(), 65535)));
  h.setMoveBlockLength(unsigned(stored.size()));
  Bytes moves = stored;
  moveScramble(h, moves.data());
  {
    Exact fast(stored);
    gamebase::scrambleMoves(h, fast.bytes);
    if (fast.copy() != moves) fail("scrambleMoves");
  }

  Bytes mainLine = moves;
  const bool balanced = removeVariations(mainLine);
  {
    Exact fast(moves);
    GameHeader edited = h;
    if (gamebase::stripVariations(edited, fast.bytes) != balanced) fail("stripVariations result");
    if (edited.moveBlockLength() != mainLine.size() ||
        !std::equal(mainLine.begin(), mainLine.end(), fast.bytes))
      fail("stripVariations");
  }
  {
    Exact fast(moves);
    GameHeader edited = h;
    gamebase::stripCommentMarkers(edited, fast.bytes);
    Bytes slow = moves;
    clearCommentMarks(slow);
    if (fast.copy() != slow || edited.annotationLength() != 0) fail("stripCommentMarkers");
  }
  clearCommentMarks(mainLine);
  {
    Exact fast(moves);
    const unsigned length = gamebase::extractMainLine(fast.bytes, unsigned(moves.size()));
    if (length != mainLine.size() || !std::equal(mainLine.begin(), mainLine.end(), fast.bytes))
      fail("extractMainLine");
  }
  {
    // The move block as a record's, and a work area of just the room asked
    // for, no byte beyond.
    GameHeader plain = h;
    plain.setPlayersLength(0);
    plain.setSourceLength(0);
    plain.setAnnotationLength(0);
    plain.bytes[10] &= 0xFE;
    Bytes record(gamebase::kHeaderBytes);
    record.insert(record.end(), stored.begin(), stored.end());
    Exact in(record);
    const gamebase::RecordView view{in.bytes, uint32_t(record.size()), plain};
    Exact work(Bytes(gamebase::mainLineWorkBytes(moves.size())));
    const gamebase::MovesAndMainLine found = gamebase::readMainLine(view, work.bytes);
    if (Bytes(found.moves, found.moves + found.length) != moves) fail("readMainLine moves");
    if (Bytes(found.mainLine, found.mainLine + found.mainLineLength) != mainLine)
      fail("readMainLine main line");
    const twinhunt::MoveChecksums sums = twinhunt::moveChecksums(view, work.bytes);
    if (sums.full != crcOf(moves)) fail("moveChecksums full");
    if (sums.mainLine != crcOf(mainLine)) fail("moveChecksums main line");
    if (twinhunt::signatureCrc(moves.data(), moves.size()) != crcOf(moves)) fail("signatureCrc");
  }
  return 0;
}
