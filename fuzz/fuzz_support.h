// What the fuzz targets share: a scratch folder of their own, files written
// from the fuzzer's bytes, a database cut out of one input, and the checks
// that a database on disk is well formed and was changed only where allowed.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game_database.h"

namespace fuzzing {

using Bytes = std::vector<uint8_t>;

/// Stops the run with a message; libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "\nfuzz check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

/// A fresh folder for this process (in memory under /dev/shm when there is
/// one), made once and removed with everything in it when the process ends.
inline const std::string& scratchFolder() {
  struct Folder {
    Folder() {
      struct stat st;
      std::string base =
          ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
      path = base + "/gamebase-fuzz-XXXXXX";
      if (!::mkdtemp(path.data())) fail("cannot make a scratch folder");
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  };
  static const Folder folder;
  return folder.path;
}

/// The path of `name` in the scratch folder.
inline std::string scratchFile(const std::string& name) { return scratchFolder() + "/" + name; }

/// Makes the scratch folder the current folder, for targets that run whole
/// programs (which write their files there). libFuzzer reads its corpus
/// folders after this, so such a target must be given absolute paths.
inline void enterScratchFolder() {
  if (::chdir(scratchFolder().c_str()) != 0) fail("cannot enter the scratch folder");
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) fail("cannot write a scratch file");
  if (size != 0 && std::fwrite(data, 1, size, f) != size) fail("cannot write a scratch file");
  std::fclose(f);
}

inline void writeFile(const std::string& path, const std::string& text) {
  writeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

inline Bytes readFile(const std::string& path) {
  Bytes bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

/// An input cut into the two files of a database: the first two bytes
/// (little-endian) give the length of the index file, capped to what
/// follows; the index bytes come next and the games file is the rest.
struct DatabaseFiles {
  Bytes index;
  Bytes games;
};

inline DatabaseFiles splitDatabase(const uint8_t* data, size_t size) {
  DatabaseFiles files;
  if (size < 2) return files;
  size_t indexSize = size_t(data[0]) | size_t(data[1]) << 8;
  data += 2;
  size -= 2;
  if (indexSize > size) indexSize = size;
  files.index.assign(data, data + indexSize);
  files.games.assign(data + indexSize, data + size);
  return files;
}

/// Writes NAME.CBF and NAME.CBI.
inline void writeDatabase(const std::string& name, const DatabaseFiles& files) {
  writeFile(name + ".CBF", files.games.data(), files.games.size());
  writeFile(name + ".CBI", files.index.data(), files.index.size());
}

/// The 14-byte windows of the games file that an in-place change may touch:
/// the headers of the games that can be located.
inline std::vector<uint32_t> locatedHeaderOffsets(const gamebase::GameDatabase& db) {
  std::vector<uint32_t> offsets;
  gamebase::RecordView game;
  const uint32_t indexed = db.indexedGameCount();
  for (uint32_t i = 0; i < indexed; ++i)
    if (db.locate(i, game) == gamebase::GameDamage::None) offsets.push_back(db.gameOffset(i));
  return offsets;
}

/// Fails unless `after` differs from `before` only inside the header windows.
inline void checkChangedOnlyHeaders(const Bytes& before, const Bytes& after,
                                    const std::vector<uint32_t>& headerOffsets) {
  if (before.size() != after.size()) fail("an in-place change altered the games file's length");
  std::vector<bool> allowed(before.size(), false);
  for (uint32_t offset : headerOffsets)
    for (uint32_t b = 0; b < 14; ++b) allowed[size_t(offset) + b] = true;
  for (size_t p = 0; p < before.size(); ++p)
    if (before[p] != after[p] && !allowed[p]) fail("an in-place change wrote outside a header");
}

/// Fails unless NAME.CBF/.CBI, as a program wrote them, form a complete and
/// well-formed database: entry 0 and the end entry filled in, one entry per
/// game, records back to back filling the games file exactly.
inline void checkWrittenDatabase(const std::string& gamesPath, const std::string& indexPath) {
  const Bytes games = readFile(gamesPath);
  const Bytes index = readFile(indexPath);
  auto entry = [&](size_t k) {
    return uint32_t(index[k * 4]) << 24 | uint32_t(index[k * 4 + 1]) << 16 |
           uint32_t(index[k * 4 + 2]) << 8 | index[k * 4 + 3];
  };
  if (index.size() < 8 || index.size() % 4 != 0) fail("written index has a wrong size");
  const uint32_t n = entry(0) - 1;
  if (index.size() != (size_t(n) + 2) * 4) fail("written index does not hold n + 2 entries");
  uint64_t offset = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (entry(i + 1) != uint32_t(offset + i + 2)) fail("written records are not back to back");
    if (offset + 14 > games.size()) fail("written index points past the games file");
    gamebase::GameHeader h;
    std::memcpy(h.bytes, games.data() + offset, 14);
    h.descramble();
    offset += gamebase::recordLength(h);
    if (offset > games.size()) fail("written record runs past the games file");
  }
  if (offset != games.size()) fail("written games file holds more than its records");
  if (entry(n + 1) != uint32_t(offset + n + 2)) fail("written end entry is wrong");
}

}  // namespace fuzzing
