// LINEUP's sort keys: the key letters, the key values of every game held in
// compact fixed-width columns (one per property in use), and the comparison
// of two games under a key list.
#pragma once

#include <cstdint>
#include <cstring>

#include "header.h"
#include "large_array.h"

namespace lineup {

enum class Property : uint8_t { White, Black, Source, Year, Eco, Result, Length };
inline constexpr int kPropertyCount = 7;
inline constexpr int kMaxKeys = 7;

struct SortKey {
  Property property;
  bool descending;
};

/// The keys in the order of their letters, and which properties occur.
struct KeyList {
  SortKey keys[kMaxKeys] = {};
  int count = 0;
  bool used[kPropertyCount] = {};

  bool uses(Property p) const { return used[int(p)]; }
  /// True when a key needs the players or source text of each game.
  bool needsTexts() const {
    return uses(Property::White) || uses(Property::Black) || uses(Property::Source);
  }
};

/// Parses the key word and echoes it to standard error: "Sort Keys are:", a
/// line per key, a blank line. An unknown letter, or an eighth letter, stops
/// the parse with an error line (after the lines of the letters before it)
/// and returns false.
bool parseSortKeys(const char* word, KeyList& keys);

/// Bytes each game takes in the column of `p`.
unsigned columnWidth(Property p);

/// The memory LINEUP reports as allocated for `games` games: 4 bytes of order
/// and 8 of record location per game, plus the column of every property in
/// use.
uint64_t allocationBytes(const KeyList& keys, uint64_t games);

/// Writes the opening text of a code and sub-code ("%c%02d/%02d", or the
/// empty text for code 0) zero-padded into its 7-byte slot. Codes above 500
/// (letters past E) and sub-codes up to 127 fit.
void putEcoKey(unsigned eco, unsigned subCode, uint8_t* slot);

/// The key values of the games of one database, by game position.
///
/// Every value sits in a zero-padded fixed-width slot whose bytes compare
/// (unsigned, left to right) exactly as the value does: texts are cut and
/// padded with zeros, the year is stored big-endian. A game's sort key is
/// the concatenation of its slots in key-list order, each slot's bytes
/// inverted for a descending key, so comparing two sort keys byte by byte
/// gives the order of the whole key list. The table stores exactly that, one
/// row per game, zero-padded to whole 8-byte chunks: the sort reads a game's
/// chunk with one load from one place, rather than byte by byte from a
/// column per property. `chunk` hands the key out eight bytes at a time.
class KeyTable {
 public:
  /// Allocates the rows for the keys in `keys` for `games` games, all values
  /// empty. Returns false when the memory cannot be had.
  bool allocate(const KeyList& keys, uint32_t games);

  /// Gives the rows back.
  void release();

  /// Stores the key values of game k from its decoded header and texts (the
  /// texts may be null when the key list needs none).
  void store(uint32_t k, const gamebase::GameHeader& header, const char* players,
             const char* source);

  /// The number of 8-byte chunks of a sort key (0 for an empty key list).
  unsigned chunkCount() const { return chunks_; }
  /// Bytes 8c .. 8c + 7 of game k's sort key, big-endian in one number
  /// (zeros past the end of the key), so that numbers compare like the bytes.
  uint64_t chunk(uint32_t k, unsigned c) const {
    uint64_t value;
    std::memcpy(&value, row(k) + size_t(c) * 8, 8);
    return __builtin_bswap64(value);
  }
  /// Asks the processor to fetch what `chunk` (k, c) will read.
  [[gnu::always_inline]] void prefetchChunk(uint32_t k, unsigned c) const {
    __builtin_prefetch(row(k) + size_t(c) * 8);
  }

 private:
  // Where the slot of key i lies in a row.
  struct KeySlot {
    Property property;
    unsigned offset;
    bool descending;
  };
  const uint8_t* row(uint32_t k) const { return rows_.data() + size_t(k) * chunks_ * 8; }

  KeyList keys_;
  KeySlot slots_[kMaxKeys] = {};
  unsigned chunks_ = 0;
  gamebase::LargeArray<uint8_t> rows_;
};

}  // namespace lineup
