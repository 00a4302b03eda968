// readbaseline NAME: maps NAME.CBF and NAME.CBI and reads every byte once,
// the least any program that walks the whole database has to do. The
// benchmark measures the programs against its time.
#include <cstdint>
#include <cstdio>
#include <string>

#include "mapped_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: readbaseline NAME\n");
    return 1;
  }
  uint64_t sum = 0;
  for (const char* ext : {".CBF", ".CBI"}) {
    gamebase::MappedFile file;
    if (!file.open(std::string(argv[1]) + ext, gamebase::Access::Read, gamebase::Visits::InOrder)) {
      std::fprintf(stderr, "Cannot open file %s%s\n", argv[1], ext);
      return 1;
    }
    const uint8_t* p = file.view();
    size_t n = file.size();
    uint64_t words[8] = {};
    size_t i = 0;
    for (; i + 64 <= n; i += 64)
      for (int k = 0; k < 8; ++k) {
        uint64_t w;
        __builtin_memcpy(&w, p + i + 8 * k, 8);
        words[k] += w;
      }
    for (; i < n; ++i) sum += p[i];
    for (uint64_t w : words) sum += w;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(sum));
  return 0;
}
