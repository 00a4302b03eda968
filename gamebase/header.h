// The 14-byte game header of a CBF record and the codecs of a stored record:
// the header scramble, the text and move scrambles, the checksum, and the two
// editing operations on a decoded move block.
#pragma once

#include <cstdint>
#include <cstring>

namespace gamebase {

// The decoded 14 header bytes. Accessors and setters read and write this
// decoded copy; `descramble` and `scramble` convert from and to the stored form.
struct GameHeader {
  uint8_t bytes[14] = {};

  /// Turns the 14 bytes as stored in a games file into the decoded header.
  void descramble();
  /// Sets the header to the decoded form of the 14 bytes at `stored`, as
  /// copying them and calling `descramble` would.
  void loadStored(const uint8_t* stored);
  /// Turns the decoded header into the 14 bytes to store.
  void scramble();

  /// The year, or 0 when the header holds none (byte 0 == 127).
  unsigned year() const {
    return bytes[0] == 127 ? 0u : unsigned(int(int8_t(bytes[0])) + 1900);
  }
  /// Stores y (0 means none); any other y is kept modulo 256 relative to 1900.
  void setYear(unsigned y) { bytes[0] = y == 0 ? 127 : uint8_t(y - 1900); }

  unsigned result() const { return bytes[1]; }
  void setResult(unsigned r) { bytes[1] = uint8_t(r); }

  /// Length of the move block: bytes 2-3 hold it plus one, big-endian.
  unsigned moveBlockLength() const {
    return uint16_t((bytes[2] << 8 | bytes[3]) - 1);
  }
  void setMoveBlockLength(unsigned len) {
    unsigned v = (len + 1) & 0xFFFF;
    bytes[2] = uint8_t(v >> 8);
    bytes[3] = uint8_t(v);
  }

  unsigned playersLength() const { return bytes[4] & 0x3F; }
  void setPlayersLength(unsigned len) {
    bytes[4] = uint8_t((bytes[4] & 0xC0) | (len & 0x3F));
  }
  unsigned sourceLength() const { return bytes[5] & 0x3F; }
  void setSourceLength(unsigned len) {
    bytes[5] = uint8_t((bytes[5] & 0xC0) | (len & 0x3F));
  }
  /// Both texts together, as they are stored one behind the other.
  unsigned textLength() const { return playersLength() + sourceLength(); }

  unsigned annotationLength() const { return bytes[6] << 8 | bytes[7]; }
  void setAnnotationLength(unsigned len) {
    bytes[6] = uint8_t(len >> 8);
    bytes[7] = uint8_t(len);
  }

  /// Ratings: code 0 is none, otherwise 1600 + 5 * code.
  unsigned whiteElo() const { return eloOfCode(bytes[8]); }
  unsigned blackElo() const { return eloOfCode(bytes[9]); }
  void setWhiteElo(unsigned r) { bytes[8] = codeOfElo(r); }
  void setBlackElo(unsigned r) { bytes[9] = codeOfElo(r); }

  bool hasStartPosition() const { return bytes[10] & 0x01; }
  bool isDeleted() const { return bytes[10] & 0x80; }
  void setDeleted() { bytes[10] |= 0x80; }

  unsigned moveCount() const { return bytes[12]; }

  /// The 9-bit opening code (0 = none, 1..500 = A00..E99).
  unsigned eco() const {
    return ((bytes[10] & 0x3E) >> 1) | ((bytes[4] & 0xC0) >> 1) |
           ((bytes[5] & 0xC0) << 1);
  }
  /// Stores a 9-bit opening code into its three places, keeping every other bit.
  void setEco(unsigned code);
  /// The 7-bit opening sub-code.
  unsigned ecoSubCode() const {
    return (bytes[11] & 0x3F) | ((bytes[11] & 0x80) >> 1);
  }
  /// Stores a 7-bit sub-code, keeping bit 6 of byte 11.
  void setEcoSubCode(unsigned sub) {
    bytes[11] = uint8_t((bytes[11] & 0x40) | (sub & 0x3F) | ((sub & 0x40) << 1));
  }

  /// True when byte 13 equals either checksum form.
  bool checksumValid() const;
  /// Stores the first checksum form in byte 13.
  void setChecksum() { bytes[13] = checksumA(); }
  uint8_t checksumA() const;
  uint8_t checksumB() const;

  static unsigned eloOfCode(uint8_t code) { return code ? 1600u + 5u * code : 0u; }
  /// Below 1605 gives 0; above the largest codable rating gives 255.
  static uint8_t codeOfElo(unsigned r) {
    if (r < 1605) return 0;
    unsigned code = (r - 1600) / 5;
    return uint8_t(code > 255 ? 255 : code);
  }
};

/// Copies the `n` bytes of a short stored text (under 128) in pieces of
/// fixed size, the last one overlapping the one before: a copy of the text's
/// own length compiles to a slow string instruction. Reads and writes only
/// the n bytes.
inline void copyTextBytes(uint8_t* to, const uint8_t* from, unsigned n) {
  if (n >= 16) {
    for (unsigned k = 0; k + 16 <= n; k += 16) std::memcpy(to + k, from + k, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    for (unsigned k = 0; k < n; ++k) to[k] = from[k];
  }
}

/// Applies the text scramble to the playersLength + sourceLength bytes of
/// `text` (players text followed by source text). Its own inverse.
void scrambleText(const GameHeader& header, uint8_t* text);

/// Applies the text scramble to the playersLength bytes of `players`, the
/// players text alone, as `scrambleText` does to them in front of the
/// source: so a program that reads only the players leaves the source be.
void scramblePlayers(const GameHeader& header, uint8_t* players);

/// The same for the sourceLength bytes of `source`, the source text alone.
void scrambleSource(const GameHeader& header, uint8_t* source);

/// Applies the move scramble to the moveBlockLength bytes of `moves`.
/// Byte 0 is never changed. Its own inverse.
void scrambleMoves(const GameHeader& header, uint8_t* moves);

/// Removes every variation from a descrambled move block and stores the new
/// length in the header. Returns whether the variation markers balanced.
bool stripVariations(GameHeader& header, uint8_t* moves);

/// Clears the comment mark of every move of a descrambled move block and sets
/// the header's annotation length to 0.
void stripCommentMarkers(GameHeader& header, uint8_t* moves);

/// What `moveMarks` finds in a move block.
constexpr unsigned kVariationMarkers = 1;  // a byte 255 or 128
constexpr unsigned kCommentedMoves = 2;    // a byte 129..254

/// Reads the stored (still scrambled) move block that `header` describes
/// without copying it and tells which marked bytes its descrambled form
/// holds: so a caller can learn that `stripVariations` and
/// `stripCommentMarkers` would leave a block as it is.
unsigned moveMarks(const GameHeader& header, const uint8_t* storedMoves);

/// Copies the stored move block that `header` describes to `out` (as many
/// bytes) with the mark of every commented move cleared: the stored form of
/// what `stripCommentMarkers` makes of the block, found without descrambling
/// it, as the block keeps its length and so its key. Returns what
/// `moveMarks` returns for the block as stored.
unsigned copyMovesClearingComments(const GameHeader& header, const uint8_t* storedMoves,
                                   uint8_t* out);

/// Writes the opening code as "%c%02d" (A00..E99) into out (at least 4 bytes).
/// Codes outside 1..500 are the caller's to exclude.
void ecoText(unsigned eco, char* out);
/// Writes the opening code with its sub-code as "%c%02d/%02d" (at least 8 bytes).
void ecoText(unsigned eco, unsigned subCode, char* out);

}  // namespace gamebase
