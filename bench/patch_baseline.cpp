// patchbaseline: the least a program that changes games in place has to do,
// for the benchmark to judge those runs by.
//   patchbaseline -list ORIGINAL CHANGED LIST
//     writes to LIST the offsets of the game headers (14 bytes at each
//     game's offset) that differ between databases ORIGINAL and CHANGED.
//   patchbaseline NAME LIST
//     writes those 14-byte headers of NAME.CBF back in place, one positioned
//     write each, in the order listed, and makes them durable.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game_database.h"
#include "mapped_file.h"

namespace {

constexpr size_t kHeaderBytes = 14;

int list(const std::string& original, const std::string& changed, const char* out) {
  gamebase::GameDatabase db;
  gamebase::MappedFile before, after;
  if (!db.open(original, gamebase::Access::Read, gamebase::Visits::InOrder) || !before.open(original + ".CBF", gamebase::Access::Read, gamebase::Visits::InOrder) ||
      !after.open(changed + ".CBF", gamebase::Access::Read, gamebase::Visits::InOrder) || before.size() != after.size()) {
    std::fprintf(stderr, "cannot open %s and %s alike\n", original.c_str(), changed.c_str());
    return 1;
  }
  std::vector<uint64_t> offsets;
  uint64_t last = UINT64_MAX;
  for (uint32_t i = 0; i < db.indexedGameCount(); ++i) {
    const uint64_t at = db.gameOffset(i);
    if (at + kHeaderBytes > before.size() || at == last) continue;
    if (std::memcmp(before.view() + at, after.view() + at, kHeaderBytes) != 0) {
      offsets.push_back(at);
      last = at;
    }
  }
  FILE* f = std::fopen(out, "wb");
  if (!f || std::fwrite(offsets.data(), sizeof(uint64_t), offsets.size(), f) != offsets.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  std::printf("%zu headers\n", offsets.size());
  return 0;
}

int patch(const std::string& name, const char* listFile) {
  std::vector<uint64_t> offsets;
  if (FILE* f = std::fopen(listFile, "rb")) {
    uint64_t at;
    while (std::fread(&at, sizeof at, 1, f) == 1) offsets.push_back(at);
    std::fclose(f);
  }
  gamebase::MappedFile games;
  if (!games.open(name + ".CBF", gamebase::Access::ReadWrite, gamebase::Visits::AtRandom)) {
    std::fprintf(stderr, "cannot open %s.CBF\n", name.c_str());
    return 1;
  }
  uint8_t header[kHeaderBytes];
  for (const uint64_t at : offsets) {
    std::memcpy(header, games.view() + at, kHeaderBytes);
    if (!games.writeAt(at, header, kHeaderBytes)) return 1;
  }
  return games.close() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "-list") == 0) return list(argv[2], argv[3], argv[4]);
  if (argc == 3) return patch(argv[1], argv[2]);
  std::fprintf(stderr, "usage: patchbaseline -list ORIGINAL CHANGED LIST | patchbaseline NAME LIST\n");
  return 1;
}
