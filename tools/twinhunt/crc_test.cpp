#include "crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace twinhunt {
namespace {

// Bit by bit, straight from the definition of the register.
uint32_t referenceCrc(const uint8_t* data, size_t length) {
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    r ^= data[i];
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0);
  }
  return r;
}

TEST(SignatureCrc, IsTheUninvertedRegister) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(signatureCrc(abc, 3), 0xCADBBE3Du);
  EXPECT_EQ(signatureCrc(abc, 0), 0xFFFFFFFFu);
  const char* nine = "123456789";  // the usual CRC-32 check value 0xCBF43926, inverted
  EXPECT_EQ(signatureCrc(reinterpret_cast<const uint8_t*>(nine), 9), ~0xCBF43926u);
}

TEST(SignatureCrc, EightBytesAtATimeMatchTheDefinitionAtEveryLengthAndAlignment) {
  std::vector<uint8_t> data(80);
  uint32_t seed = 12345;
  for (uint8_t& b : data) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  for (size_t offset = 0; offset < 8; ++offset)
    for (size_t length = 0; length + offset <= data.size(); ++length)
      ASSERT_EQ(signatureCrc(data.data() + offset, length), referenceCrc(data.data() + offset, length))
          << "offset " << offset << " length " << length;
}

TEST(SignatureCrc, LongBlocksMatchTheDefinitionAndTheTables) {
  // Long enough for every path: four remainders side by side, the single
  // one, and the bytes after the last sixteen.
  std::vector<uint8_t> data(1200);
  uint32_t seed = 777;
  for (uint8_t& b : data) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  for (size_t offset : {0, 1, 5, 13})
    for (size_t length = 0; length + offset <= data.size(); length += length < 300 ? 1 : 37) {
      const uint8_t* p = data.data() + offset;
      const uint32_t expected = referenceCrc(p, length);
      ASSERT_EQ(signatureCrc(p, length), expected) << "offset " << offset << " length " << length;
      ASSERT_EQ(signatureCrcByTables(p, length), expected) << "offset " << offset << " length " << length;
    }
  const std::vector<uint8_t> ones(700, 0xFF), zeros(700, 0);
  EXPECT_EQ(signatureCrc(ones.data(), ones.size()), referenceCrc(ones.data(), ones.size()));
  EXPECT_EQ(signatureCrc(zeros.data(), zeros.size()), referenceCrc(zeros.data(), zeros.size()));
}

TEST(SignatureCrc, PairsMatchTheDefinitionForEveryPairOfLengths) {
  // Short and long, equal and far apart: the shorter chain idles while the
  // other goes on, and each keeps its own tail.
  std::vector<uint8_t> data(700);
  uint32_t seed = 4242;
  for (uint8_t& b : data) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 100; ++n) lengths.push_back(n);
  for (size_t n : {255u, 256u, 257u, 300u, 511u}) lengths.push_back(n);
  for (size_t a : lengths)
    for (size_t b : lengths) {
      const uint8_t* pa = data.data() + 3;
      const uint8_t* pb = data.data() + 150 + b % 7;
      const CrcPair sums = signatureCrcPair(pa, a, pb, b);
      ASSERT_EQ(sums.first, referenceCrc(pa, a)) << a << " and " << b;
      ASSERT_EQ(sums.second, referenceCrc(pb, b)) << a << " and " << b;
    }
}

}  // namespace
}  // namespace twinhunt
