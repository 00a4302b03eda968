// The text columns of HEADCSV's rows: White, Black and the source, from a
// game's stored players and source texts, as CSV fields.
#pragma once

#include <cstddef>
#include <string_view>

#include "record_view.h"

namespace headcsv {

/// The most bytes `putTextColumns` writes: three fields of at most 63 bytes,
/// each byte up to three in UTF-8, with their quotes and two commas, and the
/// room its copies of fixed size write past a field's end.
constexpr size_t kTextColumnsRoom = 3 * (3 * 63 + 2) + 2 + 66;

/// Puts `text` as one CSV field at `p`: converted from the 8-bit code page
/// to UTF-8 unless `raw`, quoted when it holds a comma, a double quote, CR or
/// LF (inner double quotes doubled). Writes at most 3 * size + 2 bytes;
/// returns the end.
char* putField(char* p, std::string_view text, bool raw);

/// Puts the columns "white,black,source" of `game` at `p`, without a comma
/// behind: each text up to its length or a zero byte in it, whichever comes
/// first, the players text split at its first '-' (both names empty without
/// one), each field as `putField` puts it. Writes at most kTextColumnsRoom
/// bytes; returns the end of the columns.
char* putTextColumns(char* p, const gamebase::RecordView& game, bool raw);

namespace reference {
/// `putTextColumns` the plain way: the texts descrambled byte by byte,
/// split and cut with string searches, each field put with `putField`.
char* putTextColumns(char* p, const gamebase::RecordView& game, bool raw);
}  // namespace reference

}  // namespace headcsv
