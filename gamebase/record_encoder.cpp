#include "record_encoder.h"

#include <cstring>

#include "scrambles.h"

namespace gamebase {

uint32_t encodeRecord(GameHeader header, const RecordParts& parts, std::string& out) {
  header.setChecksum();
  const uint32_t length = recordLength(header);
  const size_t start = out.size();
  out.resize(start + length);
  uint8_t* record = reinterpret_cast<uint8_t*>(out.data()) + start;

  // The blocks in file order, each scrambled in place when it came plain.
  uint8_t* text = record + kHeaderBytes;
  const unsigned textLength = header.textLength();
  if (textLength != 0) std::memcpy(text, parts.text, textLength);
  if (!parts.textStored) scrambleText(header, text);
  uint8_t* moves = text + textLength;
  const unsigned moveLength = header.moveBlockLength();
  if (moveLength != 0) std::memcpy(moves, parts.moves, moveLength);
  if (!parts.movesStored) scrambleMoves(header, moves);
  uint8_t* annotation = moves + moveLength;
  const unsigned annotationLength = header.annotationLength();
  if (annotationLength != 0) std::memcpy(annotation, parts.annotation, annotationLength);
  if (header.hasStartPosition())
    std::memcpy(annotation + annotationLength, parts.startPosition, kStartPositionBytes);

  header.scramble();
  std::memcpy(record, header.bytes, kHeaderBytes);
  return length;
}

RecordParts storedParts(const RecordView& stored) {
  RecordParts parts;
  parts.text = stored.storedText();
  parts.textStored = true;
  parts.moves = stored.storedMoves();
  parts.movesStored = true;
  parts.annotation = stored.annotation();
  parts.startPosition = stored.startPosition();
  return parts;
}

uint32_t encodeWithNewTexts(const RecordView& stored, GameHeader header, std::string_view players,
                            std::string_view source, std::string& out) {
  uint8_t text[128];
  if (!players.empty()) std::memcpy(text, players.data(), players.size());
  if (!source.empty()) std::memcpy(text + players.size(), source.data(), source.size());
  header.setPlayersLength(unsigned(players.size()));
  header.setSourceLength(unsigned(source.size()));
  RecordParts parts = storedParts(stored);
  parts.text = text;
  parts.textStored = false;
  return encodeRecord(header, parts, out);
}

}  // namespace gamebase
