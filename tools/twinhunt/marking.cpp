#include "marking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game_database.h"
#include "game_walk.h"

namespace twinhunt {

using gamebase::GameDamage;
using gamebase::GameDatabase;
using gamebase::GameHeader;
using gamebase::GameRecord;

namespace {

// The stretch of the games file the headers are read from and stored into:
// read with one large read, the new headers are put over it as the games are
// marked, and the part between the first and the last of them is written
// back in one piece. Since the headers are both read and changed in the
// stretch, every game reads what storing the headers one by one would have
// left; a header that does not lie whole in the stretch is read after the
// changes are written, from a new stretch starting at it.
class HeaderStretch {
 public:
  explicit HeaderStretch(GameDatabase& db) : db_(db), bytes_(kStretch) {}

  /// Makes the stretch hold game i's header when that lies in the file.
  void cover(uint32_t i) {
    if (i >= db_.indexedGameCount()) return;
    const uint64_t offset = db_.gameOffset(i);
    if (holds(offset) || offset + 14 > db_.gamesFileSize()) return;
    flush();
    const size_t length = size_t(std::min<uint64_t>(kStretch, db_.gamesFileSize() - offset));
    window_ = gamebase::GameWindow{};
    if (db_.readGames(offset, bytes_.data(), length))
      window_ = gamebase::GameWindow{bytes_.data(), offset, length};
  }

  const gamebase::GameWindow& window() const { return window_; }

  /// Stores game i's header with its checksum set: into the stretch when it
  /// holds it, otherwise straight into the file.
  void store(uint32_t i, const GameHeader& header) {
    const uint64_t offset = db_.gameOffset(i);
    if (!holds(offset)) {
      if (!db_.writeHeader(i, header)) std::fprintf(stderr, "Cannot mark game %u\n", i + 1);
      return;
    }
    const size_t at = size_t(offset - window_.offset);
    // Far from the changes so far: those are written first, so that the
    // bytes between are not written back for nothing.
    if (!games_.empty() && (at + 14 < changedFrom_ || at > changedTo_ + kGap)) flush();
    GameHeader stored = header;
    stored.setChecksum();
    stored.scramble();
    std::memcpy(bytes_.data() + at, stored.bytes, 14);
    if (games_.empty()) changedFrom_ = changedTo_ = at;
    changedFrom_ = std::min(changedFrom_, at);
    changedTo_ = std::max(changedTo_, at + 14);
    games_.push_back({i, header});
  }

  /// Writes the changes made in the stretch. If that fails, each header is
  /// written on its own, and the games whose header could not be written are
  /// named.
  void flush() {
    if (games_.empty()) return;
    if (!db_.writeGames(window_.offset + changedFrom_, bytes_.data() + changedFrom_,
                        changedTo_ - changedFrom_)) {
      for (const Pending& p : games_)
        if (!db_.writeHeader(p.index, p.header))
          std::fprintf(stderr, "Cannot mark game %u\n", p.index + 1);
    }
    games_.clear();
  }

 private:
  static constexpr size_t kGap = 16384;
  static constexpr size_t kStretch = size_t(1) << 20;
  struct Pending {
    uint32_t index;
    GameHeader header;
  };

  bool holds(uint64_t offset) const {
    return window_.length > 0 && offset >= window_.offset &&
           offset + 14 <= window_.offset + window_.length;
  }

  GameDatabase& db_;
  std::vector<uint8_t> bytes_;
  gamebase::GameWindow window_;
  size_t changedFrom_ = 0;
  size_t changedTo_ = 0;
  std::vector<Pending> games_;
};

}  // namespace

MarkOutcome markGamesDeleted(const std::string& name, const uint32_t* games, uint32_t count) {
  GameDatabase db;
  if (!db.open(name, false, false)) return MarkOutcome::NotOpened;
  gamebase::ProgressRule rule(count);
  HeaderStretch stretch(db);
  GameRecord game;
  // Changes are written before anything is printed, so that a failure is
  // named in its place among the other messages.
  for (uint32_t k = 0; k < count; ++k) {
    if (rule.due(k)) {
      stretch.flush();
      std::fprintf(stderr, "%ld%%\r", long(rule.percent(k)));
    }
    const uint32_t number = games[k];
    stretch.cover(number - 1);
    GameDamage damage = db.locate(number - 1, game, stretch.window());
    if (damage != GameDamage::None) {
      stretch.flush();
      gamebase::reportDamage(number, damage);
      continue;
    }
    GameHeader header = game.header;
    if (!header.checksumValid()) {
      stretch.flush();
      std::fprintf(stderr, "Checksum failed!, Game %ld\n", long(number));
      continue;
    }
    if (header.isDeleted()) {
      stretch.flush();
      std::fprintf(stderr, "Game already deleted!, Game %ld\n", long(number));
      continue;
    }
    header.setDeleted();
    stretch.store(number - 1, header);
  }
  stretch.flush();
  return db.close() ? MarkOutcome::Marked : MarkOutcome::WriteFailed;
}

}  // namespace twinhunt
