/*
 * Checks kUtf8OfByte in two ways: a sweep decodes the entry of each byte value and tests its form,
 * range and uniqueness, and a list of fixed pairs catches swapped characters, which the sweep
 * would let pass.
 */
#include "code_page.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using headcsv::kUtf8OfByte;

std::string utf8Of(uint8_t b) {
  // The length must be passed: a three-byte entry leaves no room for a terminator, and byte 0 is
  // itself a zero.
  return std::string(kUtf8OfByte[b].bytes, kUtf8OfByte[b].length);
}

// Decodes one UTF-8 sequence, insisting on its shortest form; -1 when it is
// not one.
long decode(const std::string& s) {
  auto c = [&](size_t i) { return uint8_t(s[i]); };
  auto tail = [&](size_t i) { return (c(i) & 0xC0) == 0x80; };
  if (s.size() == 1 && c(0) < 0x80) return c(0);
  if (s.size() == 2 && (c(0) & 0xE0) == 0xC0 && tail(1)) {
    long v = long(c(0) & 0x1F) << 6 | (c(1) & 0x3F);
    // A value below 0x80 fits in one byte, so C1 81 (0x41) gives -1.
    return v >= 0x80 ? v : -1;
  }
  if (s.size() == 3 && (c(0) & 0xF0) == 0xE0 && tail(1) && tail(2)) {
    long v = long(c(0) & 0x0F) << 12 | long(c(1) & 0x3F) << 6 | (c(2) & 0x3F);
    return v >= 0x800 ? v : -1;
  }
  return -1;
}

TEST(CodePage, AsciiStaysAndTheUpperHalfBecomesDistinctPrintableCharacters) {
  std::set<long> seen;
  for (unsigned b = 0; b < 256; ++b) {
    long c = decode(utf8Of(uint8_t(b)));
    ASSERT_NE(c, -1) << "byte " << b;
    // The bound 0xA0 lies just above the control characters 0x80 to 0x9F and still admits byte
    // 0xFF, which becomes U+00A0.
    if (b < 0x80) EXPECT_EQ(c, long(b));
    // Nothing of the upper half may turn into ASCII or a control character.
    else EXPECT_GE(c, 0xA0) << "byte " << b;
    EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " repeats a character";
  }
}

TEST(CodePage, CharactersOfPlayerNames) {
  const struct {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0x80, "\u00C7"}, {0x81, "\u00FC"}, {0x82, "\u00E9"}, {0x8E, "\u00C4"},
      {0x94, "\u00F6"}, {0x99, "\u00D6"}, {0x9A, "\u00DC"}, {0x9E, "\u20A7"},
      {0xA4, "\u00F1"}, {0xA5, "\u00D1"}, {0xB3, "\u2502"}, {0xE1, "\u00DF"},
      {0xE0, "\u03B1"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8Of(c.byte), c.utf8) << int(c.byte);
}

}  // namespace
