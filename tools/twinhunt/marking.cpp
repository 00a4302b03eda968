#include "marking.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game_database.h"
#include "progress_rule.h"
#include "parallel_for.h"

namespace twinhunt {

using gamebase::GameDamage;
using gamebase::RecordView;

namespace {

// Games of the list taken at a time, and the fewest marks in a block that
// are written on several threads.
constexpr uint32_t kMarkBlock = 1u << 14;
constexpr uint32_t kThreadedMarks = 1024;

// What marking one game of the list comes to.
enum class Kind : uint8_t { Mark, Damaged, ChecksumFailed, AlreadyDeleted };
struct Step {
  Kind kind;
  GameDamage damage;
  bool writeFailed;
  gamebase::GameHeader header;  // the new header of a game to mark
};

// The games of the list and the database they are marked in.
struct MarkList {
  gamebase::GameDatabase& db;
  const uint32_t* games;
  uint32_t count;
};

// Maps in the whole view of the games file, a share on every thread, when
// the games to mark lie on more than about one page in sixteen: each header
// read would otherwise fault its page in on its own.
void mapInWhenDense(gamebase::RunContext& context, const MarkList& list, unsigned threads) {
  const size_t size = list.db.gamesFileSize();
  if (uint64_t(list.count) * 16 * 4096 <= size) return;
  gamebase::forEachPart(context, threads, [&](unsigned t) {
    const size_t from = size * t / threads;
    list.db.mapInGames(from, size * (t + 1) / threads - from);
  });
}

// Looks at games first .. end - 1 of the list, in order; returns how many
// are to be marked.
uint32_t lookAt(const MarkList& list, uint32_t first, uint32_t end, Step* steps) {
  uint32_t marks = 0;
  for (uint32_t k = first; k < end; ++k) {
    Step& step = steps[k - first];
    step.writeFailed = false;
    RecordView game;
    step.damage = list.db.locate(list.games[k] - 1, game);
    if (step.damage != GameDamage::None) {
      step.kind = Kind::Damaged;
    } else if (!game.header.checksumValid()) {
      step.kind = Kind::ChecksumFailed;
    } else if (game.header.isDeleted()) {
      step.kind = Kind::AlreadyDeleted;
    } else {
      step.kind = Kind::Mark;
      step.header = game.header;
      step.header.setDeleted();
      ++marks;
    }
  }
  return marks;
}

// Writes the new headers of games first .. end - 1, a share on each of
// `writers` threads: a write is a system call, and most of its cost is not
// the file's to serialise.
void writeMarks(gamebase::RunContext& context, const MarkList& list, uint32_t first, uint32_t end,
                Step* steps, unsigned writers) {
  gamebase::forEachPart(context, writers, [&](unsigned t) {
    const uint32_t from = first + uint32_t(uint64_t(end - first) * t / writers);
    const uint32_t to = first + uint32_t(uint64_t(end - first) * (t + 1) / writers);
    for (uint32_t k = from; k < to; ++k) {
      Step& step = steps[k - first];
      if (step.kind == Kind::Mark) step.writeFailed = !list.db.writeHeader(list.games[k] - 1, step.header);
    }
  });
}

// Prints what a walk one game at a time prints for games first .. end - 1:
// the progress lines and the messages, in order.
void printSteps(const MarkList& list, uint32_t first, uint32_t end, const Step* steps) {
  const gamebase::ProgressRule rule(list.count);
  for (uint32_t k = first; k < end; ++k) {
    if (rule.due(k)) std::fprintf(stderr, "%ld%%\r", long(rule.percent(k)));
    const Step& step = steps[k - first];
    const uint32_t number = list.games[k];
    switch (step.kind) {
      case Kind::Damaged: gamebase::reportDamage(number, step.damage); break;
      case Kind::ChecksumFailed:
        std::fprintf(stderr, "Checksum failed!, Game %ld\n", long(number));
        break;
      case Kind::AlreadyDeleted:
        std::fprintf(stderr, "Game already deleted!, Game %ld\n", long(number));
        break;
      case Kind::Mark:
        if (step.writeFailed) std::fprintf(stderr, "Cannot mark game %u\n", number);
        break;
    }
  }
}

// Whether the games of a block can all be looked at before any of its
// headers is written, which is the walk's own order only while no game sees
// another's new header: the list names each game once, and the headers lie
// apart, as they do where each game starts after the one before it.
bool headersApart(const MarkList& list) {
  if (!list.db.offsetsIncrease()) return false;
  for (uint32_t k = 1; k < list.count; ++k)
    if (list.games[k] <= list.games[k - 1]) return false;
  return true;
}

}  // namespace

MarkOutcome markGamesDeleted(gamebase::RunContext& context, const std::string& name,
                             const uint32_t* games, uint32_t count, unsigned threads) {
  gamebase::GameDatabase db;
  if (!db.open(name, gamebase::Access::ReadWrite, gamebase::Visits::AtRandom))
    return MarkOutcome::NotOpened;
  const MarkList list{db, games, count};
  mapInWhenDense(context, list, threads);
  // The list is taken a block at a time: its games are looked at in order,
  // the headers to change are written on the threads, and then everything
  // the walk prints for the block is printed in order. Where the headers may
  // not lie apart, each game is looked at after every write before it.
  const uint32_t block = headersApart(list) ? std::min<uint32_t>(count, kMarkBlock) : 1;
  std::vector<Step> steps(block);
  for (uint32_t first = 0; first < count; first += block) {
    const uint32_t end = std::min<uint32_t>(count, first + block);
    const uint32_t marks = lookAt(list, first, end, steps.data());
    writeMarks(context, list, first, end, steps.data(), marks >= kThreadedMarks ? threads : 1);
    printSteps(list, first, end, steps.data());
  }
  return db.close() ? MarkOutcome::Marked : MarkOutcome::WriteFailed;
}

}  // namespace twinhunt
