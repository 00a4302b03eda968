// TWINHUNT.CFG: the weights read from the file, then used to score a game
// whose decoded header follows the file (after a zero byte).
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "score.h"
#include "weights.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const void* zero = std::memchr(data, 0, size);
  const size_t fileSize = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
  twinhunt::ScoreWeights weights;
  if (fileSize > 0) {
    FILE* file = fmemopen(const_cast<uint8_t*>(data), fileSize, "rb");
    if (!file) fuzzing::fail("fmemopen");
    twinhunt::readWeights(file, weights);
    std::fclose(file);
  }
  gamebase::GameHeader header;
  const size_t rest = size - fileSize;
  if (rest > 1) std::memcpy(header.bytes, data + fileSize + 1, rest - 1 < 14 ? rest - 1 : 14);
  twinhunt::gameScore(header, weights);
  return 0;
}
