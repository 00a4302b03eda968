#include "marking.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game_database.h"
#include "game_walk.h"
#include "parallel_for.h"

namespace twinhunt {

namespace {
// Games of the list taken at a time, and the fewest marks in a block that
// are written on several threads.
constexpr uint32_t kMarkBlock = 1u << 14;
constexpr uint32_t kThreadedMarks = 1024;
}  // namespace

using gamebase::GameDamage;
using gamebase::RecordView;

MarkOutcome markGamesDeleted(gamebase::RunContext& context, const std::string& name, const uint32_t* games, uint32_t count,
                             unsigned threads) {
  gamebase::GameDatabase db;
  if (!db.open(name, gamebase::Access::ReadWrite, gamebase::Visits::AtRandom)) return MarkOutcome::NotOpened;
  // Each header read faults its page of the view in on its own. When the
  // games to mark lie on more than about one page in sixteen, the whole view
  // is mapped in first, a share on every thread, which costs less (on a
  // million games with 96,000 to mark, the run took 0.96 of the time).
  const size_t size = db.gamesFileSize();
  if (uint64_t(count) * 16 * 4096 > size) {
    gamebase::forEachPart(context, threads, [&](unsigned t) {
      const size_t from = size * t / threads;
      db.mapInGames(from, size * (t + 1) / threads - from);
    });
  }
  // The list is taken a block at a time: its games are looked at in order,
  // the headers to change are written on the threads (a write is a system
  // call, dear here, and most of its cost is not the file's to serialise),
  // and then everything the walk prints for the block is printed in order,
  // the progress lines where a walk one game at a time prints them.
  enum class Kind : uint8_t { Mark, Damaged, ChecksumFailed, AlreadyDeleted };
  struct Step {
    Kind kind;
    GameDamage damage;
    bool writeFailed;
    gamebase::GameHeader header;  // the new header of a game to mark
  };
  // The games of a block are looked at before any of its headers is
  // written, which is the walk's own order only while no game sees another's
  // new header: the list must name each game once, and the headers must lie
  // apart, as they do where each game starts after the one before it. Else
  // each game is looked at after every write before it, one at a time.
  bool apart = db.offsetsIncrease();
  for (uint32_t k = 1; k < count && apart; ++k) apart = games[k] > games[k - 1];
  const uint32_t block = apart ? std::min<uint32_t>(count, kMarkBlock) : 1;
  std::vector<Step> steps(block);
  gamebase::ProgressRule rule(count);
  for (uint32_t first = 0; first < count; first += block) {
    const uint32_t end = std::min<uint32_t>(count, first + block);
    uint32_t marks = 0;
    for (uint32_t k = first; k < end; ++k) {
      Step& step = steps[k - first];
      step.writeFailed = false;
      RecordView game;
      step.damage = db.locate(games[k] - 1, game);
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
    const unsigned writers = marks >= kThreadedMarks ? threads : 1;
    gamebase::forEachPart(context, writers, [&](unsigned t) {
      const uint32_t from = first + uint32_t(uint64_t(end - first) * t / writers);
      const uint32_t to = first + uint32_t(uint64_t(end - first) * (t + 1) / writers);
      for (uint32_t k = from; k < to; ++k) {
        Step& step = steps[k - first];
        if (step.kind == Kind::Mark) step.writeFailed = !db.writeHeader(games[k] - 1, step.header);
      }
    });
    for (uint32_t k = first; k < end; ++k) {
      if (rule.due(k)) std::fprintf(stderr, "%ld%%\r", long(rule.percent(k)));
      const Step& step = steps[k - first];
      const uint32_t number = games[k];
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
  return db.close() ? MarkOutcome::Marked : MarkOutcome::WriteFailed;
}

}  // namespace twinhunt
