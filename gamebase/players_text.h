// The players text of a game read on its own, fast: only its bytes are
// descrambled, sixteen at a time, and the split at its first '-' comes from
// the same pass. The programs that test or count names per game use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game_database.h"
#include "header.h"

namespace gamebase {

/// The players text of one game, descrambled into a buffer of its own, and
/// where its two names lie in it.
struct PlayersText {
  // The text's bytes and a zero byte, then room so that 16-byte loads from
  // any name's start stay inside the buffer. Bytes past the zero byte are
  // not part of the text.
  alignas(16) char bytes[96];
  uint32_t length = 0;  // of the text, up to its first zero byte
  uint32_t whiteLength = 0;
  uint32_t blackStart = 0;
  uint32_t blackLength = 0;

  std::string_view white() const { return std::string_view(bytes, whiteLength); }
  std::string_view black() const { return std::string_view(bytes + blackStart, blackLength); }
};

/// Descrambles the players part of the game's stored text (its first
/// playersLength bytes; the source after it is left alone) and splits it as
/// splitPlayers does the zero-terminated text: false when it has no '-'
/// before its end (its first zero byte, or its last byte). Either way `out`
/// holds the text up to that end with a zero byte behind, as copyPlayers
/// gives it.
bool readPlayers(const RecordView& game, PlayersText& out);

}  // namespace gamebase
