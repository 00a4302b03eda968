#include "sort_keys.h"

#include <cstdio>
#include <cstring>

#include "text_appender.h"

namespace lineup {

namespace {

struct KeyLetter {
  char letter;
  Property property;
  bool descending;
  const char* echo;
};

// Upper case sorts ascending, lower case descending. A letter appears once, so the search in
// parseSortKeys can run through the whole table without stopping at a match.
const KeyLetter kLetters[] = {
    {'W', Property::White, false, "White (Ascending)\n"},
    {'w', Property::White, true, "White (Descending)\n"},
    {'B', Property::Black, false, "Black (Ascending)\n"},
    {'b', Property::Black, true, "Black (Descending)\n"},
    {'S', Property::Source, false, "Source (Ascending)\n"},
    {'s', Property::Source, true, "Source (Descending)\n"},
    {'Y', Property::Year, false, "Year (Ascending)\n"},
    {'y', Property::Year, true, "Year (Descending)\n"},
    {'E', Property::Eco, false, "ECO (Ascending)\n"},
    {'e', Property::Eco, true, "ECO (Descending)\n"},
    {'R', Property::Result, false, "Result (Ascending)\n"},
    {'r', Property::Result, true, "Result (Descending)\n"},
    {'L', Property::Length, false, "Length (Ascending)\n"},
    {'l', Property::Length, true, "Length (Descending)\n"},
};

// Copies at most `length` bytes of `text`, stopping at a zero byte and always
// leaving room for one, and pads the slot with zeros.
void putText(uint8_t* slot, unsigned width, const char* text, size_t length) {
  size_t n = 0;
  while (n < length && n + 1 < width && text[n] != 0) {
    slot[n] = uint8_t(text[n]);
    ++n;
  }
  std::memset(slot + n, 0, width - n);
}

}  // namespace

bool parseSortKeys(const char* word, KeyList& keys) {
  keys = KeyList{};
  std::fprintf(stderr, "Sort Keys are:\n");
  for (const char* c = word; *c != 0; ++c) {
    const KeyLetter* found = nullptr;
    for (const KeyLetter& k : kLetters)
      if (k.letter == *c) found = &k;
    // Tested before the letter itself, so an eighth letter gets this error even when it is
    // unknown, and keys.keys is not written past its end.
    if (keys.count == kMaxKeys) {
      std::fprintf(stderr, "Error! More than %d Sort Keys\n", kMaxKeys);
      return false;
    }
    if (!found) {
      std::fprintf(stderr, "Error! Unknown Sort Key \"%c\"\n", *c);
      return false;
    }
    keys.keys[keys.count++] = SortKey{found->property, found->descending};
    // A flag, not a count: "Yy" makes two keys but one used property.
    keys.used[int(found->property)] = true;
    std::fprintf(stderr, "%s", found->echo);
  }
  std::fprintf(stderr, "\n");
  return true;
}

unsigned columnWidth(Property p) {
  switch (p) {
    case Property::White: return 16;
    case Property::Black: return 16;
    case Property::Source: return 26;
    case Property::Year: return 2;
    case Property::Eco: return 7;
    case Property::Result: return 1;
    case Property::Length: return 1;
  }
  return 0;
}

// A property counts once however often it is keyed, and row padding is left out: "Yy" gives 4 + 8
// + 2 = 14 bytes per game, although its row in KeyTable takes one 8-byte chunk.
uint64_t allocationBytes(const KeyList& keys, uint64_t games) {
  uint64_t perGame = 4 + 8;
  for (int p = 0; p < kPropertyCount; ++p)
    if (keys.used[p]) perGame += columnWidth(Property(p));
  return perGame * games;
}

namespace {

// Writes `value` as "%02d" prints it.
char* putTwoDigits(char* out, unsigned value) {
  if (value < 10) *out++ = '0';
  return gamebase::putUnsigned(out, value);
}

}  // namespace

void putEcoKey(unsigned eco, unsigned subCode, uint8_t* slot) {
  std::memset(slot, 0, 7);
  if (eco == 0) return;
  const unsigned v = eco - 1;
  char text[gamebase::kMostIntegerChars * 2];
  char* end = text;
  *end++ = char('A' + v / 100);
  end = putTwoDigits(end, v % 100);
  *end++ = '/';
  end = putTwoDigits(end, subCode);
  std::memcpy(slot, text, size_t(end - text));
}

bool KeyTable::allocate(const KeyList& keys, uint32_t games) {
  keys_ = keys;
  rows_.release();
  unsigned offset = 0;
  for (int k = 0; k < keys.count; ++k) {
    slots_[k] = KeySlot{keys.keys[k].property, offset, keys.keys[k].descending};
    offset += columnWidth(keys.keys[k].property);
  }
  // Rounds up to whole chunks: "Ys" puts the year at 0 and the source at 2, 28 bytes in all, so 4
  // chunks.
  chunks_ = (offset + 7) / 8;
  // Widened first so that the product is not computed in 32 bits. store does not write the padding
  // after the last slot, yet compareGames reads it, so it has to be equal in every row.
  return rows_.allocate(size_t(games) * chunks_ * 8);
}

void KeyTable::release() {
  rows_.release();
  // With no chunks, compareGames reports a tie without touching the released rows.
  chunks_ = 0;
}

void KeyTable::store(uint32_t k, const gamebase::GameHeader& header, const char* players,
                     const char* source) {
  // The slot of every property in use, then each copied into the row where
  // its keys want it (a property may be keyed twice, once each way).
  uint8_t values[kPropertyCount][32];
  if (keys_.uses(Property::White) || keys_.uses(Property::Black)) {
    // Searched only when a side is keyed, because players may be null otherwise.
    const char* dash = std::strchr(players, '-');
    if (keys_.uses(Property::White)) {
      size_t length = dash ? size_t(dash - players) : std::strlen(players);
      putText(values[int(Property::White)], 16, players, length);
    }
    if (keys_.uses(Property::Black))
      putText(values[int(Property::Black)], 16, dash ? dash + 1 : "", 63);
  }
  if (keys_.uses(Property::Source)) putText(values[int(Property::Source)], 26, source, 63);
  if (keys_.uses(Property::Year)) {
    unsigned year = header.year();
    // High byte first, so that memcmp follows the number: 1990 is stored as 07 C6.
    values[int(Property::Year)][0] = uint8_t(year >> 8);
    values[int(Property::Year)][1] = uint8_t(year);
  }
  if (keys_.uses(Property::Eco))
    putEcoKey(header.eco(), header.ecoSubCode(), values[int(Property::Eco)]);
  if (keys_.uses(Property::Result)) values[int(Property::Result)][0] = uint8_t(header.result());
  if (keys_.uses(Property::Length)) values[int(Property::Length)][0] = uint8_t(header.moveCount());

  uint8_t* row = rows_.data() + size_t(k) * chunks_ * 8;
  for (int i = 0; i < keys_.count; ++i) {
    const KeySlot& slot = slots_[i];
    const uint8_t* value = values[int(slot.property)];
    const unsigned width = columnWidth(slot.property);
    if (slot.descending) {
      // Inverting reverses the order of the bytes, padding included: a zero becomes 0xFF, so
      // "Tall" comes before "Tal" when descending.
      for (unsigned b = 0; b < width; ++b) row[slot.offset + b] = uint8_t(value[b] ^ 0xFF);
    } else {
      std::memcpy(row + slot.offset, value, width);
    }
  }
}

}  // namespace lineup
