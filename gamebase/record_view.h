// One stored game record, as it lies in a games file: the header, the
// players and source texts (scrambled together), the move block (scrambled),
// the annotation block and the start-position block (both as they are). The
// one place that knows where each block of a record lies.
#pragma once

#include <cstdint>
#include <string_view>

#include "header.h"

namespace gamebase {

/// The length of the whole record that `header` describes (it fits 32 bits).
inline uint32_t recordLength(const GameHeader& header) {
  return kHeaderBytes + header.textLength() + header.moveBlockLength() +
         header.annotationLength() + (header.hasStartPosition() ? kStartPositionBytes : 0u);
}

/// A located record: its bytes (inside a games file's view, or a copy of
/// them), its whole length and its decoded header.
struct RecordView {
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  GameHeader header;

  /// The players text followed by the source text, still scrambled.
  const uint8_t* storedText() const { return bytes + kHeaderBytes; }
  /// The bytes from the text on to the end of the record.
  uint32_t bytesFromText() const { return length - kHeaderBytes; }
  /// The move block, still scrambled.
  const uint8_t* storedMoves() const { return storedText() + header.textLength(); }
  /// The move block, annotation and start position: everything behind the
  /// texts, as stored.
  std::string_view storedTail() const {
    return {reinterpret_cast<const char*>(storedMoves()),
            length - kHeaderBytes - header.textLength()};
  }
  /// The annotation block, stored as is, behind the move block.
  const uint8_t* annotation() const { return storedMoves() + header.moveBlockLength(); }
  /// The start-position block behind the annotation block; only meaningful
  /// when the header says the game has one.
  const uint8_t* startPosition() const { return annotation() + header.annotationLength(); }
};

/// Copies the two texts behind the header, descrambles them and ends each
/// with a zero byte (players and source each hold at least 64 bytes).
void copyTexts(const RecordView& game, char* players, char* source);
/// The same for the players text alone, and for the source text alone.
void copyPlayers(const RecordView& game, char* players);
void copySource(const RecordView& game, char* source);
/// Copies the move block into `moves` (at least 65536 bytes), descrambled.
/// Returns its length.
unsigned copyMoves(const RecordView& game, uint8_t* moves);

}  // namespace gamebase
