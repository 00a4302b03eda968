#include "shear.h"

#include <cstring>

#include "main_line.h"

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

namespace {

// A game set up from a position keeps its opening code.
void clearOpeningCode(const Options& options, GameHeader& h) {
  if (options.stripEco && !h.hasStartPosition()) {
    h.setEco(0);
    h.setEcoSubCode(0);
  }
}

}  // namespace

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
  clearOpeningCode(options, h);
  out.annotation = h.annotationLength() != 0 ? game.annotation() : nullptr;
  out.startPosition = h.hasStartPosition() ? game.startPosition() : nullptr;
  return true;
}

bool shearGame(const gamebase::RecordView& game, const Options& options, RebuiltGame& scratch,
               std::string& out, uint32_t& length) {
  if (!rebuildGame(game, options, scratch)) return false;
  length = gamebase::encodeRecord(scratch.header, scratch.parts(), out);
  return true;
}

}  // namespace shearer
