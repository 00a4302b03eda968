#include "collection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "game_scan.h"
#include "record_view.h"
#include "stable_sort.h"

namespace aliases {

using namespace gamebase;

bool readGameNames(const RecordView& game, PlayersText& text) {
  if (!game.header.checksumValid()) return false;
  if (!readPlayers(game, text)) return false;
  if (std::memchr(text.bytes + text.blackStart, '-', text.blackLength)) return false;
  text.bytes[text.whiteLength] = 0;  // the '-': White's name ends there
  return true;
}

unsigned yearOf(const GameHeader& header) {
  const unsigned year = header.year();
  return year == 1792 ? 0 : year;
}

NameTable::NameTable() : table_(sizeof(Entry), 1024) {}

void NameTable::count(const char* name, unsigned year) {
  add(name, Entry{1, uint16_t(year), uint16_t(year), kNone});
}

void NameTable::add(const char* name, const Entry& games) {
  if (Entry* entry = static_cast<Entry*>(table_.find(name))) {
    entry->uses += games.uses;
    if (games.firstYear && (!entry->firstYear || games.firstYear < entry->firstYear))
      entry->firstYear = games.firstYear;
    entry->lastYear = std::max(entry->lastYear, games.lastYear);
    return;
  }
  const size_t length = std::strlen(name);
  std::unique_ptr<char[]> key(new char[length + 1]);
  std::memcpy(key.get(), name, length + 1);
  if (!table_.append(key.get(), &games)) throw std::bad_alloc();
  key.release();  // the table owns it now
}

void NameTable::addAll(NameTable& other) {
  uint32_t entry = 0;
  for (const char* key = other.table_.firstKey(); key; key = other.table_.nextKey(), ++entry)
    add(key, *static_cast<const Entry*>(other.table_.valueAt(entry)));
}

void NameTable::number(RunContext& context) {
  const uint32_t count = table_.keyCount();
  std::vector<const char*> keys;
  std::vector<uint8_t> lengths;
  keys.reserve(count);
  lengths.reserve(count);
  size_t longest = 0;
  for (const char* key = table_.firstKey(); key; key = table_.nextKey()) {
    keys.push_back(key);
    lengths.push_back(uint8_t(std::min<size_t>(std::strlen(key), 255)));
    longest = std::max<size_t>(longest, lengths.back());
  }
  // Byte order: the key words are eight bytes of the name at a time, the
  // first byte on top, zero bytes behind the end (names hold none).
  std::vector<uint32_t> order(count);
  for (uint32_t k = 0; k < count; ++k) order[k] = k;
  const unsigned levels = unsigned(std::max<size_t>(1, (longest + 7) / 8));
  auto fill = [&](SortEntry* entries, size_t n, unsigned level) {
    for (size_t k = 0; k < n; ++k) {
      const uint32_t item = entries[k].item;
      uint64_t word = 0;
      for (unsigned b = 0; b < 8; ++b) {
        const size_t at = size_t(level) * 8 + b;
        word = word << 8 | (at < lengths[item] ? uint8_t(keys[item][at]) : 0u);
      }
      entries[k].key = word;
    }
  };
  if (!sortStable(context, context.threads(), order.data(), count, levels, fill))
    throw std::bad_alloc();
  texts_.resize(count);
  lengths_.resize(count);
  entries_.resize(count);
  for (uint32_t id = 0; id < count; ++id) {
    const uint32_t at = order[id];
    Entry* value = static_cast<Entry*>(table_.valueAt(at));
    value->id = id;
    texts_[id] = keys[at];
    lengths_[id] = lengths[at];
    entries_[id] = value;
  }
}

uint32_t NameTable::find(const char* name) const {
  const Entry* entry = static_cast<const Entry*>(table_.find(name));
  return entry ? entry->id : kNone;
}

void readNames(RunContext& context, const GameDatabase& db, NamesRead& read) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  if (n == 0) return;
  GameScan scan(context, db, n);
  struct Local {
    NameTable names;
    uint64_t games = 0;
  };
  std::vector<std::unique_ptr<Local>> made;
  std::vector<Local*> locals;
  for (unsigned w = 0; w < scan.workers(); ++w) {
    made.push_back(std::make_unique<Local>());
    locals.push_back(made.back().get());
  }
  scan.reduce(
      std::span<Local*>(locals),
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [](Local* local, uint32_t, const RecordView& game) {
        PlayersText text;
        if (!readGameNames(game, text)) return;
        ++local->games;
        const unsigned year = yearOf(game.header);
        if (*whiteName(text)) local->names.count(whiteName(text), year);
        if (*blackName(text)) local->names.count(blackName(text), year);
      },
      [&](Local* local) {
        read.names.addAll(local->names);
        read.games += local->games;
      });
}

unsigned Activity::meanRating() const {
  uint64_t count = 0, sum = 0;
  for (const YearRating& r : ratings) {
    count += r.count;
    sum += r.codeSum;
  }
  return count ? unsigned(1600 + (5 * sum + count / 2) / count) : 0;
}

bool shareANumber(std::span<const uint32_t> a, std::span<const uint32_t> b) {
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] == b[j]) return true;
    if (a[i] < b[j])
      ++i;
    else
      ++j;
  }
  return false;
}

void sortKeepingEachOnce(RunContext& context, unsigned threads, std::vector<uint64_t>& values) {
  std::vector<uint32_t> order(values.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  auto fill = [&](SortEntry* entries, size_t n, unsigned) {
    for (size_t k = 0; k < n; ++k) entries[k].key = values[entries[k].item];
  };
  if (!sortStable(context, threads, order.data(), uint32_t(order.size()), 1, fill))
    throw std::bad_alloc();
  std::vector<uint64_t> sorted;
  sorted.reserve(order.size());
  for (uint32_t k : order)
    if (sorted.empty() || sorted.back() != values[k]) sorted.push_back(values[k]);
  values.swap(sorted);
}

ActivityTable::ActivityTable(const NameTable& names, const std::vector<uint32_t>& groupOf,
                             const std::vector<uint32_t>& opponentClass)
    : names_(names), groupOf_(groupOf), opponentClass_(opponentClass),
      slotOf_(groupOf.size(), kNone) {
  for (size_t name = 0; name < groupOf.size(); ++name)
    if (groupOf[name] != kNone) slotOf_[name] = slots_++;
}

void ActivityTable::addGame(Facts& facts, uint32_t name, uint32_t opponent, unsigned year,
                            unsigned code, uint32_t sourceHash) const {
  const uint64_t slot = uint64_t(slotOf_[name]) << 32;
  const uint32_t games = names_.uses(name);
  if (year != 0 && code != 0 && kept(mix(year), games, kYearSample))
    facts.ratings.push_back(slot | year << 8 | code);
  if (opponent != kNone) {
    const uint32_t mixed = mix(opponentClass_[opponent]);
    if (kept(mixed, games, kOpponentSample)) facts.opponents.push_back(slot | mixed);
  }
  const uint32_t mixed = mix(sourceHash);
  if (sourceHash != 0 && kept(mixed, games, kSourceSample)) facts.sources.push_back(slot | mixed);
}

void ActivityTable::read(RunContext& context, const GameDatabase& db) {
  const uint32_t n = db.gameCount();
  if (n == 0) return;
  GameScan scan(context, db, n);
  scan.leaveDamageUnreported();
  std::vector<Facts> locals(scan.workers());
  auto involved = [&](uint32_t name) { return name != kNone && groupOf_[name] != kNone; };
  scan.reduce(
      std::span<Facts>(locals), [](uint32_t, uint32_t) {},
      [&](Facts& facts, uint32_t, const RecordView& game) {
        PlayersText text;
        if (!readGameNames(game, text)) return;
        const char* texts[2] = {whiteName(text), blackName(text)};
        uint32_t name[2];
        for (int side = 0; side < 2; ++side)
          name[side] = *texts[side] ? names_.find(texts[side]) : kNone;
        if (!involved(name[0]) && !involved(name[1])) return;
        char source[64];
        copySource(game, source);
        const uint32_t sourceHash = *source ? StringTable::hash(source) : 0;
        const unsigned year = yearOf(game.header);
        const unsigned elo[2] = {game.header.whiteElo(), game.header.blackElo()};
        for (int side = 0; side < 2; ++side)
          if (involved(name[side]))
            addGame(facts, name[side], name[1 - side], year, GameHeader::codeOfElo(elo[side]),
                    sourceHash);
        if (involved(name[0]) && involved(name[1]) && name[0] != name[1] &&
            groupOf_[name[0]] == groupOf_[name[1]])
          facts.met.push_back(uint64_t(std::min(name[0], name[1])) << 32 |
                              std::max(name[0], name[1]));
      },
      [&](Facts& facts) {
        for (auto [from, to] : {std::pair{&facts.ratings, &gathered_.ratings},
                                std::pair{&facts.opponents, &gathered_.opponents},
                                std::pair{&facts.sources, &gathered_.sources},
                                std::pair{&facts.met, &gathered_.met}}) {
          to->insert(to->end(), from->begin(), from->end());
          std::vector<uint64_t>().swap(*from);
        }
      });
}

namespace {

// The facts of every slot, sorted: `start[slot]` .. `start[slot + 1]` of
// `values`, each value once.
void gatherNumbers(RunContext& context, std::vector<uint64_t>& facts, uint32_t slots,
                   std::vector<uint32_t>& start, std::vector<uint32_t>& values) {
  sortKeepingEachOnce(context, context.threads(), facts);
  start.assign(size_t(slots) + 1, 0);
  values.resize(facts.size());
  for (size_t k = 0; k < facts.size(); ++k) {
    ++start[(facts[k] >> 32) + 1];
    values[k] = uint32_t(facts[k]);
  }
  for (uint32_t s = 0; s < slots; ++s) start[s + 1] += start[s];
  std::vector<uint64_t>().swap(facts);
}

}  // namespace

void ActivityTable::finish(RunContext& context) {
  // Ratings: one entry per slot and year.
  std::vector<uint64_t>& ratings = gathered_.ratings;
  std::vector<uint32_t> order(ratings.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  auto fill = [&](SortEntry* entries, size_t n, unsigned) {
    for (size_t k = 0; k < n; ++k) entries[k].key = ratings[entries[k].item] >> 8;
  };
  if (!sortStable(context, context.threads(), order.data(), uint32_t(order.size()), 1, fill))
    throw std::bad_alloc();
  ratingStart_.assign(size_t(slots_) + 1, 0);
  ratings_.clear();
  uint64_t last = UINT64_MAX;
  for (uint32_t k : order) {
    const uint64_t fact = ratings[k];
    if (fact >> 8 != last) {
      last = fact >> 8;
      ratings_.push_back({uint16_t(fact >> 8), 0, 0});
      ++ratingStart_[(fact >> 32) + 1];
    }
    ++ratings_.back().count;
    ratings_.back().codeSum += uint32_t(fact & 0xFF);
  }
  for (uint32_t s = 0; s < slots_; ++s) ratingStart_[s + 1] += ratingStart_[s];
  std::vector<uint64_t>().swap(ratings);
  std::vector<uint32_t>().swap(order);
  gatherNumbers(context, gathered_.opponents, slots_, opponentStart_, opponents_);
  gatherNumbers(context, gathered_.sources, slots_, sourceStart_, sources_);
  met_.swap(gathered_.met);
  sortKeepingEachOnce(context, context.threads(), met_);
}

Activity ActivityTable::of(uint32_t name) const {
  const uint32_t slot = slotOf_[name];
  if (slot == kNone || ratingStart_.empty()) return {};
  auto part = [](const auto& values, const std::vector<uint32_t>& start, uint32_t s) {
    return std::span(values.data() + start[s], start[s + 1] - start[s]);
  };
  return {part(ratings_, ratingStart_, slot), part(opponents_, opponentStart_, slot),
          part(sources_, sourceStart_, slot)};
}

bool ActivityTable::metInAGame(uint32_t a, uint32_t b) const {
  const uint64_t pair = uint64_t(std::min(a, b)) << 32 | std::max(a, b);
  return std::binary_search(met_.begin(), met_.end(), pair);
}

}  // namespace aliases
