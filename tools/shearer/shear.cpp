#include "main_line.h"
#include "scrambles.h"
#include "shear.h"

#include <cstring>

#include "database_writer.h"

namespace shearer {

using gamebase::GameHeader;

Skip skipReason(const GameHeader& header, const Options& options) {
  if (!header.checksumValid()) return Skip::ChecksumError;
  if (options.skipLines && header.result() > 2) return Skip::Partial;
  if (options.skipStartPositions && header.hasStartPosition()) return Skip::StartPosition;
  if (options.skipDeleted && header.isDeleted()) return Skip::Deleted;
  return Skip::None;
}

namespace {
bool isWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

void cutAnnotator(char* source) {
  char* bracket = std::strchr(source, '[');
  if (!bracket) return;
  char* end = bracket;
  while (end > source && isWhiteSpace(end[-1])) --end;
  char* start = source;
  while (start < end && isWhiteSpace(*start)) ++start;
  std::memmove(source, start, size_t(end - start));
  source[end - start] = 0;
}

bool rebuildGame(const gamebase::RecordView& game, const Options& options, RebuiltGame& out) {
  char players[64];
  char source[64];
  gamebase::copyTexts(game, players, source);
  if (options.stripAnnotator) cutAnnotator(source);

  GameHeader& h = out.header;
  h = game.header;
  const unsigned playersLength = h.playersLength();
  // The source ends at its first zero byte, whether or not it was cut.
  const unsigned sourceLength = unsigned(std::strlen(source));
  h.setSourceLength(sourceLength);
  std::memcpy(out.text, players, playersLength);
  std::memcpy(out.text + playersLength, source, sourceLength);

  // Descrambled under the lengths as read.
  gamebase::copyMoves(game, out.moves);
  if (options.stripVariations && !gamebase::stripVariations(h, out.moves)) return false;
  if (options.stripComments) gamebase::stripCommentMarkers(h, out.moves);
  // A game set up from a position keeps its opening code.
  if (options.stripEco && !h.hasStartPosition()) {
    h.setEco(0);
    h.setEcoSubCode(0);
  }
  out.annotation = h.annotationLength() != 0 ? game.annotation() : nullptr;
  out.startPosition = h.hasStartPosition() ? game.startPosition() : nullptr;
  return true;
}

namespace {

// Whether the players and source texts come out as stored: the source is
// cut at a zero byte, and at a '[' when the annotator goes.
bool keepsTexts(const gamebase::RecordView& game, const Options& options) {
  const GameHeader& h = game.header;
  const unsigned playersLength = h.playersLength();
  const unsigned textLength = h.textLength();
  uint8_t text[128];
  std::memcpy(text, game.bytes + 14, textLength);
  gamebase::scrambleText(h, text);
  const uint8_t* source = text + playersLength;
  const unsigned sourceLength = textLength - playersLength;
  if (std::memchr(source, 0, sourceLength)) return false;
  return !(options.stripAnnotator && std::memchr(source, '[', sourceLength));
}

void append(std::string& out, const uint8_t* bytes, size_t length) {
  out.append(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

bool shearGame(const gamebase::RecordView& game, const Options& options, RebuiltGame& scratch,
               std::string& out, uint32_t& length) {
  GameHeader h = game.header;
  const uint8_t* moves = game.storedMoves();
  const unsigned textLength = h.textLength();
  const unsigned moveLength = h.moveBlockLength();
  const size_t at = out.size();
  // Without variations to cut, the move block keeps its length, so its key:
  // clearing comment marks, if any, is done on the stored bytes.
  bool oneCopy = keepsTexts(game, options);
  if (oneCopy) {
    out.resize(at + 14 + textLength + moveLength);
    uint8_t* record = reinterpret_cast<uint8_t*>(out.data()) + at;
    unsigned marks;
    if (options.stripComments) {
      marks = gamebase::copyMovesClearingComments(h, moves, record + 14 + textLength);
    } else {
      marks = options.stripVariations ? gamebase::moveMarks(h, moves) : 0;
      std::memcpy(record + 14 + textLength, moves, moveLength);
    }
    std::memcpy(record + 14, game.bytes + 14, textLength);
    if (options.stripVariations && (marks & gamebase::kVariationMarkers)) {
      // The block is cut: descrambled, stripped and scrambled under its new
      // length.
      out.resize(at + 14 + textLength);
      uint8_t* plain = scratch.moves;
      gamebase::copyMoves(game, plain);
      if (!gamebase::stripVariations(h, plain)) {
        out.resize(at);
        return false;
      }
      if (options.stripComments) gamebase::stripCommentMarkers(h, plain);
      gamebase::scrambleMoves(h, plain);
      append(out, plain, h.moveBlockLength());
    }
  }
  if (!oneCopy) {
    if (!rebuildGame(game, options, scratch)) return false;
    length = gamebase::encodeGame(scratch.header, scratch.text, scratch.moves, scratch.annotation,
                                  scratch.startPosition, out);
    return true;
  }

  if (options.stripComments) h.setAnnotationLength(0);
  if (h.annotationLength() != 0) append(out, game.annotation(), h.annotationLength());
  if (h.hasStartPosition()) append(out, game.startPosition(), 33);
  // A game set up from a position keeps its opening code.
  if (options.stripEco && !h.hasStartPosition()) {
    h.setEco(0);
    h.setEcoSubCode(0);
  }
  h.setChecksum();
  h.scramble();
  std::memcpy(out.data() + at, h.bytes, 14);
  length = uint32_t(out.size() - at);
  return true;
}

}  // namespace shearer
