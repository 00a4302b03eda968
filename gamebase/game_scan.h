// The scan over all games of a database on the run's threads, in the shapes
// the programs need:
//
//   ordered  each game decoded on some thread into a small record (a yield),
//            the yields applied on the calling thread in game order;
//   reduce   each thread adds the games it decodes into state of its own,
//            combined once when the scan is done;
//   emit     text formatted per game on some thread, written in game order.
//
// The games are cut into chunks of consecutive games; the threads take the
// chunks in turn, read each a piece at a time into a buffer of their own and
// run the program's per-game call on every game of it. The calling thread
// takes the finished chunks in order (ordered_handoff.h) and does what must
// happen in order: the progress lines and damage messages exactly where a
// front-to-back walk prints them, the applies, the text. So what a program
// prints and writes does not depend on the number of threads; with one
// thread the scan is that walk.
//
// Only the per-game loop is a template, so that the program's call inlines
// into it; the chunks, threads and ordering live in game_scan.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "game_database.h"
#include "run_context.h"

namespace gamebase {

/// What the per-game call is told about where it runs.
struct ScanWorker {
  /// 0 .. workers() - 1: the same for every game one thread decodes, for
  /// state of the thread's own.
  unsigned index = 0;
  /// Bytes the per-game call may append: text to emit, or bytes a yield
  /// refers to by offset. Shared by the games of one chunk.
  std::string* text = nullptr;
};

/// What one chunk hands from the thread that decoded it to the calling
/// thread. On a cache line of its own: threads fill neighbouring ones at once.
struct alignas(64) ChunkOutput {
  /// Something the ordered pass must do at a place of the text and yields:
  /// print a progress line (damage None) or report a damaged game.
  struct Mark {
    uint32_t game;
    GameDamage damage;
    uint32_t yields;  // yields of the chunk before it
    size_t textEnd;   // text of the chunk before it
  };
  std::string text;
  std::vector<uint32_t> games;  // the games that yielded, in order
  std::vector<Mark> marks;      // in game order
};

/// The games of one chunk that the per-game loop visits at a time, read
/// into the thread's buffer where they fit.
class ScanPiece {
 public:
  ScanPiece(const GameDatabase& db, const uint32_t* offsets, uint32_t offsetsFrom,
            const GameWindow& window, ChunkOutput& out, ScanWorker worker)
      : db_(db), offsets_(offsets), offsetsFrom_(offsetsFrom), window_(window), out_(out),
        worker_(worker) {}
  uint32_t first = 0;
  uint32_t end = 0;
  /// The next game before which a progress line is due (UINT64_MAX: none).
  uint64_t nextDue = UINT64_MAX;
  uint64_t step = 0;

  const ScanWorker& worker() const { return worker_; }
  ChunkOutput& out() { return out_; }
  /// Locates game i of the piece; false, with the damage noted for the
  /// ordered pass, when it cannot be read safely.
  bool locate(uint32_t i, RecordView& game);
  /// Notes that the progress line before game i is due here.
  void noteProgress(uint32_t i) {
    out_.marks.push_back({i, GameDamage::None, uint32_t(out_.games.size()), out_.text.size()});
    nextDue += step;
  }

 private:
  const GameDatabase& db_;
  const uint32_t* offsets_;  // of games offsetsFrom_ on, or null: from the index
  uint32_t offsetsFrom_;
  GameWindow window_;
  ChunkOutput& out_;
  ScanWorker worker_;
};

/// The program's side of a scan, called per chunk by game_scan.cpp; the
/// shapes below implement it over the program's per-game calls.
class ChunkWork {
 public:
  virtual ~ChunkWork() = default;
  /// Before the scan, on the calling thread: there will be `slots` chunk
  /// outputs of at most `chunkGames` games each. Room for the yields is
  /// taken here: a worker that allocates gets an allocator arena of its own.
  virtual void prepare(unsigned slots, uint32_t chunkGames) = 0;
  /// On a worker: every game of the piece.
  virtual void decode(ScanPiece& piece, unsigned slot) = 0;
  /// On the calling thread, in game order: yields [from, to) of the chunk
  /// in `slot`, and the chunk's text [textFrom, textTo).
  virtual void apply(const ChunkOutput& out, unsigned slot, size_t from, size_t to) = 0;
  virtual void write(std::string_view text) = 0;
  /// On the calling thread after the rest of a chunk.
  virtual void chunkDone(const ChunkOutput& out) = 0;
  virtual void progress(uint32_t i, uint32_t percent) = 0;
};

class GameScan {
 public:
  /// Plans the scan of games 0 .. n - 1 of `db` on the context's threads.
  /// A small database is scanned on one thread unless the user chose the
  /// number of threads. A writable one whose games do not follow each other
  /// in the file (where a header written for one game could be part of
  /// another) is walked one game at a time, each game applied before the
  /// next is decoded.
  GameScan(RunContext& context, const GameDatabase& db, uint32_t n);

  unsigned workers() const { return workers_; }

  /// Lets each thread decode up to `chunks` chunks (2 unless set, at least
  /// 1) ahead of the calling thread's pass in game order. More lets the
  /// threads go on past a chunk that takes long to decode; each chunk held
  /// costs its yields and text.
  void allowRunAhead(unsigned chunks) { runAhead_ = chunks > 0 ? chunks : 1; }

  /// Passes over damaged games without a message: for a second scan of a
  /// database whose first scan reported them already.
  void leaveDamageUnreported() { reportsDamage_ = false; }

  /// ordered: `decode(worker, i, game, yield)` on some thread returns
  /// whether game i yielded; if so, `apply(i, yield)` (or `apply(i, yield,
  /// text)`, with the chunk's text) runs on the calling thread in game
  /// order. Before game i, `progress(i, percent)` is called when the
  /// progress rule says so; damaged games are reported as a front-to-back walk
  /// reports them. The game's bytes are valid only while `decode` runs.
  /// `decode` must not change state that other games' decoding reads.
  template <class Yield, class Progress, class Decode, class Apply>
  void ordered(Progress&& progress, Decode&& decode, Apply&& apply);

  /// ordered, and after the applies of each chunk `chunkDone(text)` with the
  /// chunk's text, before the text is reused: so a chunk's records can be
  /// handed on at once. Walked one game at a time, each game that yielded
  /// is a chunk of its own.
  template <class Yield, class Progress, class Decode, class Apply, class ChunkDone>
  void orderedByChunk(Progress&& progress, Decode&& decode, Apply&& apply, ChunkDone&& chunkDone);

  /// ordered, with text: what `decode` appends to `worker.text` is handed to
  /// `write(text)` in game order, each game's text after the progress line
  /// and damage message before it and before those after it.
  template <class Yield, class Progress, class Decode, class Apply, class Write>
  void orderedWithText(Progress&& progress, Decode&& decode, Apply&& apply, Write&& write);

  /// reduce: `visit(local, i, game)` runs on some thread with the state of
  /// that thread, `locals[worker]` (workers() of them, made by the caller);
  /// when the scan is done, `combine(local)` runs on the calling thread for
  /// each, in order.
  template <class Local, class Progress, class Visit, class Combine>
  void reduce(std::span<Local> locals, Progress&& progress, Visit&& visit, Combine&& combine);

  /// emit: `format(worker, i, game)` appends game i's text to `worker.text`
  /// on some thread; `write(text)` takes the text in game order, between the
  /// progress lines and damage messages as with orderedWithText.
  template <class Progress, class Format, class Write>
  void emit(Progress&& progress, Format&& format, Write&& write);

 private:
  void run(ChunkWork& work);

  RunContext& context_;
  const GameDatabase& db_;
  uint32_t n_;
  uint32_t indexed_;
  unsigned workers_ = 1;
  uint32_t chunkGames_ = 0;
  unsigned runAhead_ = 2;
  bool reportsDamage_ = true;
};

namespace scan_detail {

// The room a chunk's output holds at first for yields of more than 64 bytes.
constexpr size_t kLargeYieldRoom = 256;

struct NoYield {};
struct Ignore {
  template <class... Args>
  void operator()(Args&&...) const {}
};

/// The program's per-game calls behind the per-chunk interface.
template <class Yield, class Progress, class Decode, class Apply, class Write, class ChunkDone>
class Calls final : public ChunkWork {
 public:
  Calls(Progress& progress, Decode& decode, Apply& apply, Write& write, ChunkDone& chunkDone)
      : progress_(progress), decode_(decode), apply_(apply), write_(write), chunkDone_(chunkDone) {}

  void prepare(unsigned slots, uint32_t chunkGames) override {
    yields_.resize(slots);
    // Room for every game of a chunk to yield, unless a yield is large: such
    // yields are few as a rule, and room for all of them would take
    // megabytes.
    const size_t room = sizeof(Yield) > 64 ? std::min<size_t>(chunkGames, kLargeYieldRoom) : chunkGames;
    for (SlotYields& slot : yields_) slot.yields.reserve(room);
  }

  void decode(ScanPiece& piece, unsigned slot) override {
    std::vector<Yield>& yields = yields_[slot].yields;
    ChunkOutput& out = piece.out();
    for (uint32_t i = piece.first; i < piece.end; ++i) {
      if (i == piece.nextDue) piece.noteProgress(i);
      RecordView game;
      if (!piece.locate(i, game)) continue;
      // Decoded on the stack and kept only when it yields: most games do
      // not, and storing every game's yield would stream them all through
      // memory.
      Yield yield{};
      if (decode_(piece.worker(), i, static_cast<const RecordView&>(game), yield)) {
        out.games.push_back(i);
        yields.push_back(std::move(yield));
      }
    }
  }

  void apply(const ChunkOutput& out, unsigned slot, size_t from, size_t to) override {
    std::vector<Yield>& yields = yields_[slot].yields;
    for (size_t k = from; k < to; ++k) {
      if constexpr (std::is_invocable_v<Apply&, uint32_t, Yield&, const std::string&>)
        apply_(out.games[k], yields[k], out.text);
      else
        apply_(out.games[k], yields[k]);
    }
    if (to == out.games.size()) yields.clear();
  }

  void write(std::string_view text) override { write_(text); }
  void chunkDone(const ChunkOutput& out) override { chunkDone_(out.text); }
  void progress(uint32_t i, uint32_t percent) override { progress_(i, percent); }

 private:
  Progress& progress_;
  Decode& decode_;
  Apply& apply_;
  Write& write_;
  ChunkDone& chunkDone_;
  // One per chunk output, each on a cache line of its own.
  struct alignas(64) SlotYields {
    std::vector<Yield> yields;
  };
  std::vector<SlotYields> yields_;
};

template <class Yield, class Progress, class Decode, class Apply, class Write, class ChunkDone>
Calls<Yield, Progress, Decode, Apply, Write, ChunkDone> makeCalls(Progress& progress,
                                                                   Decode& decode, Apply& apply,
                                                                   Write& write,
                                                                   ChunkDone& chunkDone) {
  return {progress, decode, apply, write, chunkDone};
}

}  // namespace scan_detail

template <class Yield, class Progress, class Decode, class Apply>
void GameScan::ordered(Progress&& progress, Decode&& decode, Apply&& apply) {
  scan_detail::Ignore none;
  auto calls = scan_detail::makeCalls<Yield>(progress, decode, apply, none, none);
  run(calls);
}

template <class Yield, class Progress, class Decode, class Apply, class ChunkDone>
void GameScan::orderedByChunk(Progress&& progress, Decode&& decode, Apply&& apply,
                              ChunkDone&& chunkDone) {
  scan_detail::Ignore none;
  auto calls = scan_detail::makeCalls<Yield>(progress, decode, apply, none, chunkDone);
  run(calls);
}

template <class Yield, class Progress, class Decode, class Apply, class Write>
void GameScan::orderedWithText(Progress&& progress, Decode&& decode, Apply&& apply,
                               Write&& write) {
  scan_detail::Ignore none;
  auto calls = scan_detail::makeCalls<Yield>(progress, decode, apply, write, none);
  run(calls);
}

template <class Local, class Progress, class Visit, class Combine>
void GameScan::reduce(std::span<Local> locals, Progress&& progress, Visit&& visit,
                      Combine&& combine) {
  auto decode = [&](const ScanWorker& worker, uint32_t i, const RecordView& game,
                    scan_detail::NoYield&) {
    visit(locals[worker.index], i, game);
    return false;
  };
  scan_detail::Ignore none;
  auto calls = scan_detail::makeCalls<scan_detail::NoYield>(progress, decode, none, none, none);
  run(calls);
  for (Local& local : locals) combine(local);
}

template <class Progress, class Format, class Write>
void GameScan::emit(Progress&& progress, Format&& format, Write&& write) {
  auto decode = [&](const ScanWorker& worker, uint32_t i, const RecordView& game,
                    scan_detail::NoYield&) {
    format(worker, i, game);
    return false;
  };
  scan_detail::Ignore none;
  auto calls = scan_detail::makeCalls<scan_detail::NoYield>(progress, decode, none, write, none);
  run(calls);
}

}  // namespace gamebase
