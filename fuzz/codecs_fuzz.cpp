// The record codecs against their plain byte-at-a-time references: the
// header scramble, the text and move scrambles (in place, the text read a
// window at a time, the moves descrambled into a copy), the removal of
// variations and comment marks, the main line (found in a stored record,
// with every marker byte and unbalanced markers), and TWINHUNT's move
// checksums. The fast versions work eight or sixteen bytes at a time; every
// buffer here has exactly the length the header gives, so a word read or
// written past its end is reported.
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

// The main line as the two editing operations' references leave it.
Bytes mainLineOf(const Bytes& moves, bool& balanced) {
  Bytes line = moves;
  line.push_back(0);
  GameHeader h;
  h.setMoveBlockLength(unsigned(moves.size()));
  balanced = gamebase::reference::stripVariations(h, line.data());
  gamebase::reference::stripCommentMarkers(h, line.data());
  line.resize(h.moveBlockLength());
  return line;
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
    gamebase::reference::scrambleText(h, slow.data());
    if (fast.copy() != slow) fail("scrambleText");
    // Read back a window at a time, from the stored bytes alone.
    for (unsigned window : {64u, 128u}) {
      alignas(16) uint8_t plain[128];
      gamebase::descrambleTextWindow(h, fast.bytes, fast.size, plain, window);
      if (!std::equal(text.begin(), text.begin() + std::min<size_t>(text.size(), window), plain))
        fail("descrambleTextWindow");
    }
    gamebase::scrambleText(h, fast.bytes);
    if (fast.copy() != text) fail("scrambleText is not its own inverse");
  }

  // The move block: everything behind the header.
  const Bytes stored(rest.begin(), rest.begin() + long(std::min<size_t>(rest.size(), 65535)));
  h.setMoveBlockLength(unsigned(stored.size()));
  Bytes moves = stored;
  gamebase::reference::scrambleMoves(h, moves.data());
  {
    Exact fast(stored);
    gamebase::scrambleMoves(h, fast.bytes);
    if (fast.copy() != moves) fail("scrambleMoves");
    Bytes copy(stored.size() + 16);
    Exact out(copy);
    const bool marked = gamebase::descrambleMovesInto(h, stored.data(), out.bytes);
    if (!std::equal(moves.begin(), moves.end(), out.bytes)) fail("descrambleMovesInto");
    if (marked != std::any_of(moves.begin(), moves.end(), [](uint8_t b) { return b & 0x80; }))
      fail("descrambleMovesInto's top bits");
  }

  bool balanced = false;
  const Bytes mainLine = mainLineOf(moves, balanced);
  {
    Exact fast(moves);
    GameHeader edited = h;
    Bytes slow = moves;
    slow.push_back(0);
    GameHeader slowHeader = h;
    const bool slowBalanced = gamebase::reference::stripVariations(slowHeader, slow.data());
    if (slowBalanced != balanced) fail("the reference's balance");
    if (gamebase::stripVariations(edited, fast.bytes) != balanced) fail("stripVariations result");
    if (edited.moveBlockLength() != slowHeader.moveBlockLength() ||
        !std::equal(fast.bytes, fast.bytes + edited.moveBlockLength(), slow.begin()))
      fail("stripVariations");
  }
  {
    Exact fast(moves);
    GameHeader edited = h;
    gamebase::stripCommentMarkers(edited, fast.bytes);
    Bytes slow = moves;
    slow.push_back(0);
    GameHeader slowHeader = h;
    gamebase::reference::stripCommentMarkers(slowHeader, slow.data());
    slow.pop_back();
    if (fast.copy() != slow || edited.annotationLength() != 0) fail("stripCommentMarkers");
  }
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
