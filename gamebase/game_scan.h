// The scan over all games of a database on several threads, with everything
// the program prints or writes handed on in game order.
//
// The games are cut into chunks of consecutive games. Worker threads (on few
// threads the calling thread among them, while it would otherwise wait) take
// the chunks in turn, read each chunk's bytes a piece at a time into a
// buffer of the thread's own, locate every game in it and run the program's
// per-game work (`decode`) on it. The calling thread takes the finished
// chunks in game order and runs the program's ordered work (`apply`) on what
// each game yielded, between the progress lines and damage messages exactly
// where a front-to-back walk prints them. So what a program prints and writes
// does not depend on the number of threads; with one thread the scan is that
// walk.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "game_database.h"
#include "game_walk.h"
#include "large_array.h"
#include "thread_wait.h"
#include "worker_pool.h"

namespace gamebase {

/// The number of threads a scan may use: the value of the environment
/// variable GAMEBASE_THREADS when it is a positive number, otherwise the
/// number of cores.
unsigned configuredThreads();

/// What the per-game work is told about where it runs.
struct ScanWorker {
  /// 0 .. workers() - 1: the same for every game one thread decodes, for
  /// per-thread tallies.
  unsigned index = 0;
  /// Bytes the per-game work may append for the ordered work to use; a
  /// yield refers to them by offset. Shared by the games of one chunk.
  std::string* text = nullptr;
};

class GameScan {
 public:
  /// Plans the scan of games 0 .. n - 1 of `db`. A small database is
  /// scanned on one thread unless GAMEBASE_THREADS is set. A writable one
  /// whose games do not follow each other in the file (where a header
  /// written for one game could be part of another) is walked one game at a
  /// time straight from its view, as `walkGames` does.
  GameScan(const GameDatabase& db, uint32_t n);

  unsigned workers() const { return workers_; }

  /// Lets each thread decode up to `chunks` chunks (2 unless set, at least
  /// 1) ahead of the calling thread's pass in game order. More lets the
  /// threads go on past a chunk that takes long to decode, where they would
  /// wait for its slot to be handed on; each chunk held costs its yields and
  /// text, so programs that copy games into the text keep the default.
  void allowRunAhead(unsigned chunks) { runAhead_ = std::max(chunks, 1u); }

  /// Runs the scan. Before game i, `progress(i, percent)` is called when the
  /// progress rule says so. For each game that can be read safely,
  /// `decode(worker, i, game, yield)` runs on some thread and returns whether
  /// the game yielded anything (the game's bytes are valid only while it
  /// runs: a yield that needs them holds a copy, in the chunk's text, say);
  /// if it did, `apply(i, yield)` (or `apply(i, yield, text)`, with the
  /// chunk's text) runs on the calling thread in game order. Damaged games
  /// are reported as `walkGames` reports them. `decode` must not change state
  /// that other games' decoding reads.
  template <class Yield, class Progress, class Decode, class Apply>
  void run(Progress&& progress, Decode&& decode, Apply&& apply) {
    run<Yield>(progress, decode, apply, [](const std::string&) {});
  }

  /// As above; besides, `chunkDone(text)` runs on the calling thread after
  /// the applies of each chunk, with the chunk's text, before the text is
  /// reused: so the ordered work can hand on a whole chunk's output at once.
  /// On one thread each game that yielded something is a chunk of its own.
  template <class Yield, class Progress, class Decode, class Apply, class ChunkDone>
  void run(Progress&& progress, Decode&& decode, Apply&& apply, ChunkDone&& chunkDone);

 private:
  const GameDatabase& db_;
  uint32_t n_;
  uint32_t indexed_;
  unsigned workers_ = 1;
  uint32_t chunkGames_ = 0;
  unsigned runAhead_ = 2;
};

namespace scan_detail {

/// A chunk is planned to hold about this many bytes of games. Chunks of half
/// a megabyte keep the hand-overs between threads few; smaller ones made a
/// million-game scan on eight threads a sixth slower.
constexpr size_t kChunkBytes = size_t(512) << 10;

/// A chunk is read in pieces of at most this many bytes, each into the same
/// buffer of the thread's own, so that the buffer stays in the core's cache
/// between the read and the decoding. A buffer per chunk, written out to
/// memory by the read and fetched back by the decoding, made the lighter
/// programs 5 to 15 % slower on eight threads; pieces of 64 and 128 KiB gave
/// the same times.
constexpr size_t kPieceBytes = size_t(128) << 10;

/// The room a chunk's slot holds at first for yields of more than 64 bytes.
constexpr size_t kLargeYieldRoom = 256;

/// Scans on fewer threads than this have the calling thread decode chunks
/// as well as hand them on in order. On this many or more it only hands
/// them on: on eight threads that took 0.89 to 0.96 of the time the helping
/// caller took, on six 0.95 to 0.97, on four about the same and on three
/// 1.1 to 1.2 times as long.
constexpr unsigned kCallerDecodesBelow = 5;

// Standard error is unbuffered, so that every message shows at once; a scan
// that reports thousands of games would make as many system calls, each of
// them dear on a virtual machine. While a scan runs, standard error is
// buffered and handed on at every progress line and at the end: the same
// bytes in the same order, in far fewer writes.
class BufferedStandardError {
 public:
  BufferedStandardError() {
    std::fflush(stderr);
    std::setvbuf(stderr, buffer_, _IOFBF, sizeof buffer_);
  }
  ~BufferedStandardError() {
    std::fflush(stderr);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
  }
  BufferedStandardError(const BufferedStandardError&) = delete;
  BufferedStandardError& operator=(const BufferedStandardError&) = delete;
  static void handOn() { std::fflush(stderr); }

 private:
  char buffer_[1 << 16];
};

template <class Apply, class Yield>
void applyYield(Apply& apply, uint32_t i, Yield& yield, const std::string& text) {
  if constexpr (std::is_invocable_v<Apply&, uint32_t, Yield&, const std::string&>)
    apply(i, yield, text);
  else
    apply(i, yield);
}

/// Everything one chunk yields, and the buffer its bytes were read into.
template <class Yield>
struct ChunkSlot {
  std::vector<std::pair<uint32_t, Yield>> yields;
  std::vector<std::pair<uint32_t, GameDamage>> damage;
  std::string text;
  // The chunk whose results it holds, set by the worker that filled it; and
  // the chunk that may fill it next, set when the main thread is done with
  // it. Each is waited on by one thread at a time.
  std::atomic<uint32_t> readyChunk{UINT32_MAX};
  std::atomic<uint32_t> freeFor{0};
  // How many threads sleep on either of the two.
  std::atomic<uint32_t> asleep{0};
};

}  // namespace scan_detail

template <class Yield, class Progress, class Decode, class Apply, class ChunkDone>
void GameScan::run(Progress&& progress, Decode&& decode, Apply&& apply, ChunkDone&& chunkDone) {
  using Slot = scan_detail::ChunkSlot<Yield>;
  std::string text;
  if (chunkGames_ == 0) {
    walkGames(db_, n_, progress, [&](uint32_t i, const GameRecord& game) {
      text.clear();
      Yield yield{};
      ScanWorker worker{0, &text};
      if (decode(worker, i, game, yield)) {
        scan_detail::applyYield(apply, i, yield, text);
        chunkDone(static_cast<const std::string&>(text));
      }
    });
    return;
  }

  const uint32_t scanned = n_ < indexed_ ? n_ : indexed_;
  const uint32_t chunks = uint32_t((uint64_t(scanned) + chunkGames_ - 1) / chunkGames_);
  // Enough slots for every worker to hold finished chunks and fill the next
  // while the calling thread takes them in order.
  const size_t slotCount = workers_ > 1 ? size_t(workers_) * runAhead_ + 2 : 1;
  std::vector<Slot> slots(slotCount);
  // The threads' read buffers are one block on huge pages where the system
  // has them: fresh memory faulted in 4 KiB at a time costs more than the
  // reads. It is taken here, on the calling thread, as are the slots'
  // vectors: a worker that allocates gets an allocator arena of its own,
  // which costs more system calls than a short scan has time for. Without
  // the block, every game is read from the view.
  // Each thread's room also holds the offsets of its chunk's games and of
  // the game after them, read from the index with one read per chunk.
  const size_t offsetBytes = ((size_t(chunkGames_) + 1) * 4 + 63) & ~size_t(63);
  const size_t roomBytes = scan_detail::kPieceBytes + offsetBytes;
  LargeBlock pieceBuffers;
  pieceBuffers.allocate(size_t(workers_) * roomBytes);
  uint8_t* const buffers = static_cast<uint8_t*>(pieceBuffers.data());
  // Room for every game of a chunk to yield, unless a yield is large (MENDER's
  // carries a game's texts): such yields are few as a rule, and room for all
  // of them took megabytes, mapped and unmapped slot by slot.
  const size_t yieldRoom = sizeof(std::pair<uint32_t, Yield>) > 64
                               ? std::min<size_t>(chunkGames_, scan_detail::kLargeYieldRoom)
                               : chunkGames_;
  for (size_t s = 0; s < slotCount; ++s) {
    slots[s].freeFor.store(uint32_t(s));
    slots[s].yields.reserve(yieldRoom);
    slots[s].damage.reserve(16);
  }
  std::atomic<uint32_t> nextChunk{0};

  auto fill = [&](Slot& slot, unsigned workerIndex, uint32_t k) {
    slot.yields.clear();
    slot.damage.clear();
    slot.text.clear();
    const uint32_t first = uint32_t(k * chunkGames_);
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(first) + chunkGames_, scanned));
    ScanWorker worker{workerIndex, &slot.text};
    GameRecord game;
    uint8_t* const room = buffers ? buffers + size_t(workerIndex) * roomBytes : nullptr;
    // The offsets of games first .. end, where there is a game end; taken
    // from the index's view when they cannot be read.
    const uint32_t offsetsEnd = end < indexed_ ? end + 1 : end;
    uint32_t* const offsets =
        room ? reinterpret_cast<uint32_t*>(room + scan_detail::kPieceBytes) : nullptr;
    const bool offsetsRead = offsets && db_.readGameOffsets(first, offsetsEnd, offsets);
    auto offsetOf = [&](uint32_t i) -> uint64_t {
      return offsetsRead ? offsets[i - first] : db_.gameOffset(i);
    };
    // Games the window does not hold whole are read from the view.
    auto decodeGames = [&](uint32_t from, uint32_t to, const GameWindow& window) {
      for (uint32_t i = from; i < to; ++i) {
        GameDamage damage = db_.locateAt(offsetOf(i), game, window);
        if (damage != GameDamage::None) {
          slot.damage.emplace_back(i, damage);
          continue;
        }
        // Decoded on the stack and kept only when it yields: most games do
        // not, and writing every game's yield into the slot would stream
        // the whole of them through memory.
        Yield yield{};
        if (decode(worker, i, static_cast<const GameRecord&>(game), yield))
          slot.yields.emplace_back(i, std::move(yield));
      }
    };
    // Where game `i` ends when the games lie one after the other: where the
    // next one starts, or the end of the file after the last.
    auto endOf = [&](uint32_t i) {
      return i + 1 < indexed_ ? offsetOf(i + 1) : db_.gamesFileSize();
    };
    // As many games as fit a piece at a time, while each starts where the
    // one before it ends; a game that fits no piece, or lies elsewhere, is
    // read from the view on its own.
    uint8_t* const buffer = room;
    for (uint32_t i = first; i < end;) {
      const uint64_t from = offsetOf(i);
      uint64_t to = from;
      uint32_t next = i;
      while (next < end) {
        const uint64_t after = endOf(next);
        if (after < to || after - from > scan_detail::kPieceBytes) break;
        to = after;
        ++next;
      }
      GameWindow window;
      if (next > i && to > from && to <= db_.gamesFileSize()) {
        if (buffer && db_.readGames(from, buffer, size_t(to - from)))
          window = GameWindow{buffer, from, size_t(to - from)};
      } else {
        next = i + 1;
      }
      decodeGames(i, next, window);
      i = next;
    }
  };

  auto work = [&](unsigned workerIndex) {
    for (;;) {
      const uint32_t k = nextChunk.fetch_add(1);
      if (k >= chunks) return;
      Slot& slot = slots[k % slotCount];
      if (slot.freeFor.load() != k)
        waitUntil(slot.freeFor, slot.asleep, [&] { return slot.freeFor.load() == k; });
      fill(slot, workerIndex, k);
      slot.readyChunk.store(k);
      wakeSleepers(slot.readyChunk, slot.asleep);
    }
  };

  // On few threads the calling thread is a worker too: while the chunk it is
  // to apply next is still being decoded elsewhere, it decodes the next
  // unclaimed chunk itself, when that chunk's slot is free. Returns false
  // when there was none to take. On more threads it only takes the chunks
  // in order: a chunk it decoded held up the ones it was to hand on, and
  // with them the slots the other threads wait for, more than its share of
  // the decoding gained.
  const bool callerDecodes = workers_ < scan_detail::kCallerDecodesBelow;
  auto help = [&] {
    if (!callerDecodes) return false;
    uint32_t m = nextChunk.load();
    if (m >= chunks || slots[m % slotCount].freeFor.load() != m) return false;
    if (nextChunk.compare_exchange_strong(m, m + 1)) {
      Slot& slot = slots[m % slotCount];
      fill(slot, 0, m);
      slot.readyChunk.store(m);
    }
    return true;
  };

  ProgressRule rule(n_);
  uint64_t nextDue = rule.step > 1 ? 1 : UINT64_MAX;
  auto progressThrough = [&](uint64_t i) {
    while (nextDue <= i) {
      progress(uint32_t(nextDue), rule.percent(uint32_t(nextDue)));
      scan_detail::BufferedStandardError::handOn();
      nextDue += rule.step;
    }
  };
  // The calling thread takes the chunks in order; the pool's other threads
  // decode them.
  auto ordered = [&] {
    for (uint32_t k = 0; k < chunks; ++k) {
      Slot& slot = slots[k % slotCount];
      // While waiting, help; the chunk is nearly done as a rule, so spin a
      // while before sleeping.
      for (unsigned spins = 0; slot.readyChunk.load() != k;) {
        if (help()) continue;
        if (++spins < 1024) {
          spinPause();
          continue;
        }
        waitUntil(slot.readyChunk, slot.asleep, [&] { return slot.readyChunk.load() == k; });
      }
      size_t d = 0;
      for (auto& [i, yield] : slot.yields) {
        for (; d < slot.damage.size() && slot.damage[d].first < i; ++d) {
          progressThrough(slot.damage[d].first);
          reportDamage(slot.damage[d].first + 1, slot.damage[d].second);
        }
        progressThrough(i);
        scan_detail::applyYield(apply, i, yield, slot.text);
      }
      for (; d < slot.damage.size(); ++d) {
        progressThrough(slot.damage[d].first);
        reportDamage(slot.damage[d].first + 1, slot.damage[d].second);
      }
      chunkDone(static_cast<const std::string&>(slot.text));
      progressThrough(std::min<uint64_t>(uint64_t(k + 1) * chunkGames_, scanned) - 1);
      slot.freeFor.store(uint32_t(k + slotCount));
      wakeSleepers(slot.freeFor, slot.asleep);
    }
  };
  {
    scan_detail::BufferedStandardError bufferedErrors;
    // One thread needs no pool (and keeps the one a larger database of the
    // same run has started).
    if (workers_ <= 1)
      ordered();
    else
      WorkerPool::shared(workers_).run([&](unsigned t) {
        if (t == 0)
          ordered();
        else
          work(t);
      });
  }

  if (scanned < n_) {
    progressThrough(scanned);
    reportIndexEnds(scanned, n_);
  }
}

}  // namespace gamebase
