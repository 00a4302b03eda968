// The 14-byte game header of a CBF record: its fields, the header scramble
// and the checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gamebase {

/// The bytes of a stored game header, at the start of every record.
constexpr unsigned kHeaderBytes = 14;
/// The bytes of a start-position block, at the end of a record that has one.
constexpr unsigned kStartPositionBytes = 33;

// The decoded 14 header bytes. Accessors and setters read and write this
// decoded copy; `descramble` and `scramble` convert from and to the stored form.
struct GameHeader {
  uint8_t bytes[kHeaderBytes] = {};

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
  uint8_t whiteEloCode() const { return bytes[8]; }
  uint8_t blackEloCode() const { return bytes[9]; }
  unsigned whiteElo() const { return eloOfCode(whiteEloCode()); }
  unsigned blackElo() const { return eloOfCode(blackEloCode()); }
  void setWhiteElo(unsigned r) { bytes[8] = codeOfElo(r); }
  void setBlackElo(unsigned r) { bytes[9] = codeOfElo(r); }

  bool hasStartPosition() const { return bytes[10] & 0x01; }
  bool isDeleted() const { return bytes[10] & 0x80; }
  void setDeleted() { bytes[10] |= 0x80; }
  /// Takes the deletion mark back, keeping every other bit of byte 10.
  void clearDeleted() { bytes[10] &= 0x7F; }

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

/// For each of the `count` offsets k = 0 .. count - 1, sets `valid[k]` to 1
/// when the 14 bytes stored at `stored + k` are a header whose checksum
/// holds (as loading them and asking `checksumValid` says), else to 0. Reads
/// `stored[0 .. count + 12]`. For the search of every offset of a games
/// file for headers: it descrambles only the six bytes the checksum reads,
/// many offsets at a time.
void findValidChecksums(const uint8_t* stored, size_t count, uint8_t* valid);

/// Writes the opening code as "%c%02d" (A00..E99) into out (at least 4 bytes).
/// Codes outside 1..500 are the caller's to exclude.
void ecoText(unsigned eco, char* out);

}  // namespace gamebase
