#include "game_scan.h"

#include <algorithm>

#include "progress_rule.h"
#include "large_array.h"
#include "ordered_handoff.h"

namespace gamebase {

namespace {

// Unless the number of threads is chosen, a database of fewer games than
// this is scanned on one thread: the scan is over before threads would pay
// off.
constexpr uint32_t kParallelGames = 4096;
constexpr uint32_t kMaxChunkGames = 1u << 16;

// A chunk is planned to hold about this many bytes of games: few hand-overs
// between the threads.
constexpr size_t kChunkBytes = size_t(512) << 10;

// A chunk is read in pieces of at most this many bytes, each into the same
// buffer of the thread's own, so that the buffer stays in the core's cache
// between the read and the decoding.
constexpr size_t kPieceBytes = size_t(128) << 10;

// The room for each chunk's text taken before the scan, on the calling
// thread: a worker that appends no more (a report's lines as a rule) then
// allocates nothing, where one that allocates gets an allocator arena of its
// own. Text beyond it (a copy's records, a row per game) grows on the worker.
constexpr size_t kTextRoom = size_t(64) << 10;

// Scans on fewer threads than this have the calling thread decode chunks as
// well as take them in order; on more, a chunk it decoded would hold up the
// ones it is to hand on.
constexpr unsigned kCallerDecodesBelow = 5;

// The first game at or after `i` before which the progress rule wants a
// line (i mod step == 1), or UINT64_MAX when it wants none.
uint64_t firstDueFrom(uint64_t i, uint64_t step) {
  if (step <= 1) return UINT64_MAX;
  uint64_t due = i - i % step + 1;
  return due < i ? due + step : due;
}

// One scan's run: the chunks made on the threads and taken in order.
class ScanRun {
 public:
  ScanRun(RunContext& context, const GameDatabase& db, uint32_t n, uint32_t scanned,
          uint32_t chunkGames, ChunkWork& work, bool reportsDamage)
      : context_(context), db_(db), n_(n), scanned_(scanned), chunkGames_(chunkGames),
        indexed_(db.indexedGameCount()), rule_(n), work_(work), reportsDamage_(reportsDamage) {}

  void walk();
  void chunked(unsigned workers, unsigned runAhead);

 private:
  void take(const ChunkOutput& out, unsigned slot);
  void fill(uint32_t k, unsigned slot, unsigned thread);
  void decodeGames(ChunkOutput& out, unsigned slot, unsigned thread, uint32_t from, uint32_t to,
                   const uint32_t* offsets, uint32_t offsetsFrom, const GameWindow& window);
  // A progress line, handed on at once when the scan holds messages back.
  void printProgress(uint32_t i) {
    work_.progress(i, rule_.percent(i));
    if (held_) held_->handOn();
  }
  void printProgressThrough(uint64_t i);
  void reportEndOfIndex(uint32_t i) {
    if (reportsDamage_) reportIndexEnds(i, n_);
  }

  RunContext& context_;
  const GameDatabase& db_;
  uint32_t n_;
  uint32_t scanned_;
  uint32_t chunkGames_;
  uint32_t indexed_;
  ProgressRule rule_;
  ChunkWork& work_;
  bool reportsDamage_;
  std::vector<ChunkOutput> outputs_;
  LargeBlock rooms_;
  size_t roomBytes_ = 0;
  // The ordered pass's next progress line, for the games no chunk holds.
  uint64_t nextDue_ = 0;
  const RunContext::HeldMessages* held_ = nullptr;
};

void ScanRun::printProgressThrough(uint64_t i) {
  for (; nextDue_ <= i; nextDue_ += rule_.step) printProgress(uint32_t(nextDue_));
}

// Everything a chunk hands on, in game order: at each mark the text and the
// yields before it, then the mark's line; then the rest.
void ScanRun::take(const ChunkOutput& out, unsigned slot) {
  size_t yields = 0, text = 0;
  for (const ChunkOutput::Mark& mark : out.marks) {
    work_.apply(out, slot, yields, mark.yields);
    if (mark.textEnd > text) work_.write(std::string_view(out.text).substr(text, mark.textEnd - text));
    yields = mark.yields;
    text = mark.textEnd;
    if (mark.damage == GameDamage::None)
      printProgress(mark.game);
    else if (reportsDamage_)
      reportDamage(mark.game + 1, mark.damage);
  }
  work_.apply(out, slot, yields, out.games.size());
  if (out.text.size() > text) work_.write(std::string_view(out.text).substr(text));
}

void ScanRun::walk() {
  outputs_.resize(1);
  work_.prepare(1, 1);
  ChunkOutput& out = outputs_[0];
  for (uint32_t i = 0; i < n_; ++i) {
    if (i >= indexed_) {
      if (rule_.due(i)) printProgress(i);
      reportEndOfIndex(i);
      return;
    }
    out.text.clear();
    out.games.clear();
    out.marks.clear();
    decodeGames(out, 0, 0, i, i + 1, nullptr, 0, GameWindow{});
    take(out, 0);
    if (!out.games.empty()) work_.chunkDone(out);
  }
}

void ScanRun::decodeGames(ChunkOutput& out, unsigned slot, unsigned thread, uint32_t from,
                          uint32_t to, const uint32_t* offsets, uint32_t offsetsFrom,
                          const GameWindow& window) {
  ScanPiece piece(db_, offsets, offsetsFrom, window, out, ScanWorker{thread, &out.text});
  piece.first = from;
  piece.end = to;
  piece.step = rule_.step;
  piece.nextDue = firstDueFrom(from, rule_.step);
  work_.decode(piece, slot);
}

void ScanRun::fill(uint32_t k, unsigned slot, unsigned thread) {
  ChunkOutput& out = outputs_[slot];
  out.text.clear();
  out.games.clear();
  out.marks.clear();
  const uint32_t first = uint32_t(uint64_t(k) * chunkGames_);
  const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(first) + chunkGames_, scanned_));
  uint8_t* const room =
      rooms_.data() ? static_cast<uint8_t*>(rooms_.data()) + size_t(thread) * roomBytes_ : nullptr;
  // The offsets of games first .. end, where there is a game end, read from
  // the index with one read into the room; from the index's view when that
  // fails.
  const uint32_t offsetsEnd = end < indexed_ ? end + 1 : end;
  uint32_t* offsets = room ? reinterpret_cast<uint32_t*>(room + kPieceBytes) : nullptr;
  if (offsets && !db_.readGameOffsets(first, offsetsEnd, offsets)) offsets = nullptr;
  auto offsetOf = [&](uint32_t i) -> uint64_t {
    return offsets ? offsets[i - first] : db_.gameOffset(i);
  };
  // Where game i ends when the games lie one after the other.
  auto endOf = [&](uint32_t i) { return i + 1 < indexed_ ? offsetOf(i + 1) : db_.gamesFileSize(); };
  // As many games as fit a piece at a time, while each starts where the one
  // before it ends; a game that fits no piece, or lies elsewhere, is read
  // from the view on its own.
  for (uint32_t i = first; i < end;) {
    const uint64_t from = offsetOf(i);
    uint64_t to = from;
    uint32_t next = i;
    while (next < end) {
      const uint64_t after = endOf(next);
      if (after < to || after - from > kPieceBytes) break;
      to = after;
      ++next;
    }
    GameWindow window;
    if (next > i && to > from && to <= db_.gamesFileSize()) {
      if (room && db_.readGames(from, room, size_t(to - from)))
        window = GameWindow{room, from, size_t(to - from)};
    } else {
      next = i + 1;
    }
    decodeGames(out, slot, thread, i, next, offsets, first, window);
    i = next;
  }
}

void ScanRun::chunked(unsigned workers, unsigned runAhead) {
  const uint32_t chunks = uint32_t((uint64_t(scanned_) + chunkGames_ - 1) / chunkGames_);
  HandoffPlan plan;
  plan.items = chunks;
  plan.threads = workers;
  // Enough slots for every thread to hold finished chunks and fill the next
  // while the calling thread takes them in order.
  plan.slots = workers > 1 ? workers * runAhead + 2 : 1;
  plan.callerMakes = workers < kCallerDecodesBelow;
  outputs_.resize(plan.slots);
  for (ChunkOutput& out : outputs_) {
    out.games.reserve(chunkGames_);
    out.marks.reserve(16);
    out.text.reserve(kTextRoom);
  }
  work_.prepare(plan.slots, chunkGames_);
  // Each thread's room: a piece of games, and the offsets of its chunk's
  // games and of the game after them. Taken here, on the calling thread: a
  // worker that allocates gets an allocator arena of its own. Without it,
  // every game is read from the view.
  const size_t offsetBytes = ((size_t(chunkGames_) + 1) * 4 + 63) & ~size_t(63);
  roomBytes_ = kPieceBytes + offsetBytes;
  if (!rooms_.allocateUninitialized(size_t(workers) * roomBytes_, &context_.memory()))
    rooms_.release();
  nextDue_ = rule_.step > 1 ? 1 : UINT64_MAX;
  {
    RunContext::HeldMessages held(context_);
    held_ = &held;
    handOffInOrder(
        context_, plan, [&](uint32_t k, unsigned slot, unsigned thread) { fill(k, slot, thread); },
        [&](uint32_t k, unsigned slot) {
          take(outputs_[slot], slot);
          work_.chunkDone(outputs_[slot]);
          const uint64_t last = std::min<uint64_t>(uint64_t(k + 1) * chunkGames_, scanned_) - 1;
          nextDue_ = firstDueFrom(last + 1, rule_.step);
        });
    held_ = nullptr;
  }
  rooms_.release();
  if (scanned_ < n_) {
    printProgressThrough(scanned_);
    reportEndOfIndex(scanned_);
  }
}

}  // namespace

bool ScanPiece::locate(uint32_t i, RecordView& game) {
  const uint64_t offset = offsets_ ? offsets_[i - offsetsFrom_] : db_.gameOffset(i);
  const GameDamage damage = db_.locateAt(offset, game, window_);
  if (damage == GameDamage::None) return true;
  out_.marks.push_back({i, damage, uint32_t(out_.games.size()), out_.text.size()});
  return false;
}

GameScan::GameScan(RunContext& context, const GameDatabase& db, uint32_t n)
    : context_(context), db_(db), n_(n), indexed_(db.indexedGameCount()) {
  const uint32_t scanned = std::min(n, indexed_);
  if (scanned == 0 || (db.writable() && !db.offsetsIncrease())) return;
  workers_ = scanned < kParallelGames && !context.threadsChosen() ? 1 : context.threads();
  // Chunks of about kChunkBytes at the database's average record length;
  // and at least four chunks per thread, so that the threads share the work
  // evenly.
  const uint64_t average = std::max<uint64_t>(1, db.gamesFileSize() / scanned);
  const uint64_t bySize = kChunkBytes / average;
  const uint64_t byThreads = (uint64_t(scanned) + 4 * workers_ - 1) / (4 * workers_);
  chunkGames_ = uint32_t(std::clamp<uint64_t>(std::min(bySize, byThreads), 1, kMaxChunkGames));
}

void GameScan::run(ChunkWork& work) {
  ScanRun scan(context_, db_, n_, std::min(n_, indexed_), chunkGames_, work, reportsDamage_);
  if (chunkGames_ == 0)
    scan.walk();
  else
    scan.chunked(workers_, runAhead_);
}

}  // namespace gamebase
