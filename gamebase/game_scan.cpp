#include "game_scan.h"

#include <algorithm>
#include <cstdlib>

namespace gamebase {

namespace {
// Unless the number of threads is set, a database of fewer games than this
// is scanned on one thread: the scan is over before threads would pay off.
constexpr uint32_t kParallelGames = 4096;
constexpr uint32_t kMaxChunkGames = 1u << 16;

// The thread count set in the environment, or 0.
unsigned threadSetting() {
  const char* setting = std::getenv("GAMEBASE_THREADS");
  if (!setting) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(setting, &end, 10);
  if (end == setting || *end != 0 || value == 0) return 0;
  return unsigned(std::min(value, 256ul));
}
}  // namespace

unsigned configuredThreads() {
  if (unsigned set = threadSetting()) return set;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

GameScan::GameScan(const GameDatabase& db, uint32_t n)
    : db_(db), n_(n), indexed_(db.indexedGameCount()) {
  const uint32_t scanned = std::min(n, indexed_);
  if (scanned == 0 || (db.writable() && !db.offsetsIncrease())) return;
  workers_ = scanned < kParallelGames && threadSetting() == 0 ? 1 : configuredThreads();
  // Chunks of about kChunkBytes at the database's average record length;
  // and at least four chunks per thread, so that the threads share the work
  // evenly.
  const uint64_t average = std::max<uint64_t>(1, db.gamesFileSize() / scanned);
  const uint64_t bySize = scan_detail::kChunkBytes / average;
  const uint64_t byThreads = (uint64_t(scanned) + 4 * workers_ - 1) / (4 * workers_);
  chunkGames_ = uint32_t(std::clamp<uint64_t>(std::min(bySize, byThreads), 1, kMaxChunkGames));
}

}  // namespace gamebase
