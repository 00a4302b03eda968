// The writing side of record_view.h: a game record laid out from a decoded
// header and its blocks, each block either plain (scrambled here under the
// new header) or already in its stored form (copied as it is). The programs
// that write new databases build every record they change through these,
// on any thread, into a buffer that `DatabaseWriter::appendRecords` takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "header.h"
#include "record_view.h"

namespace gamebase {

/// The blocks a record is encoded from. The header that goes with them
/// gives every length and whether a start position follows.
struct RecordParts {
  /// The players text followed by the source text (textLength bytes).
  const uint8_t* text = nullptr;
  /// True when `text` is in its stored form, scrambled under the header's
  /// lengths; false when it is plain.
  bool textStored = false;
  /// The move block (moveBlockLength bytes).
  const uint8_t* moves = nullptr;
  /// True when `moves` is in its stored form: its key depends on the
  /// block's length alone, so stored bytes stay valid under any header of
  /// that length.
  bool movesStored = false;
  /// Read only when the header's annotation length is not 0.
  const uint8_t* annotation = nullptr;
  /// kStartPositionBytes bytes, read only when the header has the flag.
  const uint8_t* startPosition = nullptr;
};

/// Appends the record of `header` and `parts` to `out`: the header with its
/// checksum set, scrambled; the text and the moves, scrambled under the
/// header unless stored; the annotation (when its length is not 0) and the
/// start position (when flagged) as they are. Returns the record's length.
uint32_t encodeRecord(GameHeader header, const RecordParts& parts, std::string& out);

/// The parts of a stored record, every block in its stored form: to encode
/// it again under a header that keeps its lengths, or with some parts
/// replaced.
RecordParts storedParts(const RecordView& stored);

/// Appends `stored` with a new header and new texts: the players and source
/// lengths of `header` are set from `players` and `source` (each under 64
/// bytes), the texts are scrambled under them, and the move block,
/// annotation and start position are copied as stored. `header` must keep
/// the stored move and annotation lengths and start-position flag.
uint32_t encodeWithNewTexts(const RecordView& stored, GameHeader header, std::string_view players,
                            std::string_view source, std::string& out);

}  // namespace gamebase
