#include "collection.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "game_scan.h"
#include "name_table.h"
#include "parallel_for.h"
#include "record_view.h"
#include "stable_sort.h"
#include "string_table.h"

namespace aliases {

using namespace gamebase;

bool readGameNames(const RecordView& game, PlayersText& text) {
  if (!game.header.checksumValid()) return false;
  if (!readPlayers(game, text)) return false;
  return !std::memchr(text.bytes + text.blackStart, '-', text.blackLength);
}

unsigned yearOf(const GameHeader& header) {
  const unsigned year = header.year();
  return year == 1792 ? 0 : year;
}

void NameGames::count(unsigned year) { add(NameGames{1, uint16_t(year), uint16_t(year)}); }

void NameGames::add(const NameGames& other) {
  uses += other.uses;
  if (other.firstYear && (!firstYear || other.firstYear < firstYear)) firstYear = other.firstYear;
  lastYear = std::max(lastYear, other.lastYear);
}

// ---------------------------------------------------------------- the list of names

void NameList::reserve(uint32_t count, size_t bytes) {
  start_.reserve(count);
  length_.reserve(count);
  games_.reserve(count);
  // Each name is padded to a multiple of eight bytes.
  bytes_.reserve(bytes + 7 * size_t(count));
}

void NameList::add(std::string_view text, const NameGames& games) {
  start_.push_back(uint32_t(bytes_.size()));
  length_.push_back(uint8_t(std::min<size_t>(text.size(), 255)));
  games_.push_back(games);
  bytes_.append(text.substr(0, length_.back()));
  bytes_.resize((bytes_.size() + 7) & ~size_t(7), '\0');
}

namespace {

// The eight bytes at `bytes` as a number whose top byte is the first, so
// that numbers compare as the bytes do.
uint64_t bigEndianWord(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

}  // namespace

std::vector<uint32_t> NameList::number(RunContext& context) {
  const uint32_t count = size();
  size_t longest = 0;
  for (uint8_t length : length_) longest = std::max<size_t>(longest, length);
  // Byte order: the key words are eight bytes of the name at a time, the
  // first byte on top, the zero bytes of the padding behind the end (names
  // hold none); a word wholly behind the end is zero.
  std::vector<uint32_t> order(count);
  for (uint32_t k = 0; k < count; ++k) order[k] = k;
  const unsigned levels = unsigned(std::max<size_t>(1, (longest + 7) / 8));
  auto fill = [&](SortEntry* entries, size_t n, unsigned level) {
    for (size_t k = 0; k < n; ++k) {
      const uint32_t item = entries[k].item;
      const size_t at = size_t(level) * 8;
      entries[k].key = at < length_[item] ? bigEndianWord(bytes_.data() + start_[item] + at) : 0;
    }
  };
  if (!sortStable(context, context.threads(), order.data(), count, levels, fill))
    throw std::bad_alloc();
  std::string bytes;
  bytes.reserve(bytes_.size());
  std::vector<uint32_t> start(count), numberOf(count);
  std::vector<uint8_t> length(count);
  std::vector<NameGames> games(count);
  for (uint32_t id = 0; id < count; ++id) {
    const uint32_t added = order[id];
    numberOf[added] = id;
    start[id] = uint32_t(bytes.size());
    length[id] = length_[added];
    games[id] = games_[added];
    bytes.append(bytes_, start_[added], (length_[added] + 7) & ~7u);
  }
  bytes_.swap(bytes);
  start_.swap(start);
  length_.swap(length);
  games_.swap(games);
  return numberOf;
}

uint32_t NameList::find(std::string_view name) const {
  uint32_t low = 0, high = size();
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (text(middle) < name)
      low = middle + 1;
    else
      high = middle;
  }
  return low < size() && text(low) == name ? low : kNone;
}

// ---------------------------------------------------------------- the scan

bool GameFacts::allocate(uint32_t count) {
  // Zero bytes are two empty names.
  static_assert(std::is_trivially_copyable_v<GameFact>);
  games_.reset(static_cast<GameFact*>(std::calloc(std::max<size_t>(count, 1), sizeof(GameFact))));
  count_ = games_ ? count : 0;
  return games_ != nullptr;
}

void GameFacts::Free::operator()(GameFact* games) const { std::free(games); }

namespace {

// A name as one thread's view of the names met it: its games there, and
// which view numbered it how (0, 1, ... in the order the view met its names).
struct Seen {
  NameGames games;
  uint32_t local;
  uint32_t worker;
};

// What a game hands to the pass in game order: the records of its two names
// where they may appear first (nullptr where not).
struct FirstNames {
  NameRecord* record[2];
};

// Where one side of game `game` (counted over the whole run) meets its name:
// White's comes before Black's.
uint64_t placeOf(uint64_t game, unsigned side) { return game * 2 + side; }

}  // namespace

// What one worker of the scans counts: the games with names. On a cache
// line of its own: the workers count at once.
struct alignas(64) WorkerCount {
  uint64_t games = 0;
};

struct NameReader::State {
  NameTable table;
  NameViews<Seen> views{table};
  unsigned workers = 0;  // views made so far
  uint64_t gamesBefore = 0;  // of the databases scanned so far
  std::vector<WorkerCount> counted;  // per worker
  std::vector<GameFacts> facts;      // per database
};

NameReader::NameReader() : state_(std::make_unique<State>()) {}
NameReader::~NameReader() = default;

void NameReader::read(RunContext& context, const GameDatabase& db) {
  const uint32_t n = db.gameCount();
  std::fprintf(stderr, "%d games reported\n", int(n));
  if (n == 0) return;
  State& s = *state_;
  const uint64_t base = s.gamesBefore;
  s.gamesBefore += n;
  GameScan scan(context, db, n);
  // A chunk of many names new to its thread takes longer to decode; with
  // more chunks held, the other threads go on meanwhile.
  scan.allowRunAhead(8);
  if (!s.views.prepare(scan.workers())) throw std::bad_alloc();
  s.workers = std::max(s.workers, scan.workers());
  s.counted.resize(s.workers);
  // Zero-filled: a game that is not read has no names.
  s.facts.emplace_back();
  if (!s.facts.back().allocate(n)) throw std::bad_alloc();
  GameFact* facts = s.facts.back().games();
  scan.ordered<FirstNames>(
      [](uint32_t, uint32_t percent) { std::fprintf(stderr, "%d%%\r", int(percent)); },
      [&](const ScanWorker& worker, uint32_t i, const RecordView& game, FirstNames& first) {
        first.record[0] = first.record[1] = nullptr;
        PlayersText text;
        if (!readGameNames(game, text)) return false;
        const unsigned year = yearOf(game.header);
        NameView<Seen>& view = s.views[worker.index];
        GameFact& fact = facts[i];
        const std::string_view sides[2] = {text.white(), text.black()};
        const NameKey keys[2] = {nameKey(sides[0].data(), uint32_t(sides[0].size())),
                                 nameKey(sides[1].data(), uint32_t(sides[1].size()))};
        view.prefetch(keys[0]);
        view.prefetch(keys[1]);
        fact.yearCode = uint8_t(year ? year - 1771 : 0);
        fact.code[0] = game.header.whiteEloCode();
        fact.code[1] = game.header.blackEloCode();
        fact.worker = uint8_t(worker.index);
        for (unsigned side = 0; side < 2; ++side) {
          if (sides[side].empty()) continue;
          Seen* seen = view.meet(keys[side], placeOf(base + i, side), first.record[side]);
          if (!seen) continue;  // out of memory: the scan's end says so
          if (seen->games.uses == 0) *seen = Seen{{}, view.size() - 1, worker.index};
          seen->games.count(year);
          fact.name[side] = seen->local + 1;
        }
        char source[64];
        copySource(game, source);
        // The hash the sample of sources is drawn by.
        fact.sourceHash = *source ? StringTable::hash(source) : 0;
        ++s.counted[worker.index].games;
        return first.record[0] || first.record[1];
      },
      [&](uint32_t i, FirstNames& first) {
        for (unsigned side = 0; side < 2; ++side)
          if (first.record[side])
            s.table.numberIfFirst(*first.record[side], placeOf(base + i, side));
      });
  if (s.views.outOfMemory()) throw std::bad_alloc();
}

NamesRead NameReader::finish(RunContext& context) {
  State& s = *state_;
  NamesRead read;
  const uint32_t count = s.table.numbered();
  // Each name's games over every view, and the run's number of every
  // name of every view.
  std::vector<NameGames> games(count);
  std::vector<std::string_view> texts(count);
  std::vector<std::vector<uint32_t>> numberOf(s.workers);
  for (unsigned w = 0; w < s.workers; ++w) numberOf[w].resize(s.views[w].size());
  auto add = [&](const NameRecord& name, const Seen& seen) {
    games[name.number()].add(seen.games);
    texts[name.number()] = name.name();
    numberOf[seen.worker][seen.local] = name.number();
  };
  if (!s.views.combine(context, add)) throw std::bad_alloc();
  size_t bytes = 0;
  for (const std::string_view text : texts) bytes += text.size();
  read.names.reserve(count, bytes);
  for (uint32_t k = 0; k < count; ++k) read.names.add(texts[k], games[k]);
  const std::vector<uint32_t> id = read.names.number(context);
  for (std::vector<uint32_t>& numbers : numberOf)
    for (uint32_t& number : numbers) number = id[number];
  read.numberOf.swap(numberOf);
  for (const WorkerCount& mine : s.counted) read.games += mine.games;
  read.facts.swap(s.facts);
  state_.reset();
  return read;
}

// ---------------------------------------------------------------- evidence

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

ActivityTable::ActivityTable(const NameList& names, const std::vector<uint32_t>& groupOf,
                             const std::vector<uint32_t>& opponentClass)
    : names_(names), groupOf_(groupOf), opponentClass_(opponentClass),
      slotOf_(groupOf.size(), kNone) {
  for (size_t name = 0; name < groupOf.size(); ++name)
    if (groupOf[name] != kNone) slotOf_[name] = slots_++;
}

namespace {

// A fact of a slot: its kind above the low half, its value in it (a
// rating's year << 8 | its code; a mixed number; a name's number).
constexpr uint64_t kRatingFact = 0;
constexpr uint64_t kOpponentFact = uint64_t(1) << 32;
constexpr uint64_t kSourceFact = uint64_t(2) << 32;
constexpr uint64_t kMetFact = uint64_t(3) << 32;

// What the facts of one run share: the kind and value, a rating's without
// its code, so that one run is one year's ratings.
uint64_t runKey(uint64_t fact) { return fact < kOpponentFact ? fact >> 8 : fact; }

// Calls `visit(kind, first, end)` for each run of a slot's sorted facts
// [first, end) of one kind and value.
template <class Visit>
void forEachRun(const uint64_t* facts, size_t count, Visit&& visit) {
  for (size_t i = 0, j; i < count; i = j) {
    const uint64_t key = runKey(facts[i]);
    for (j = i + 1; j < count && runKey(facts[j]) == key;) ++j;
    visit(facts[i] & ~uint64_t(UINT32_MAX), i, j);
  }
}

// The even share `part` of `parts` of the games of all databases, as a
// call of `visit(list, first, end)` for the games [first, end) of each
// database's list that the share holds.
template <class Visit>
void forEachRunInShare(std::vector<GameFacts>& lists, unsigned part, unsigned parts,
                       Visit&& visit) {
  uint64_t total = 0;
  for (const GameFacts& list : lists) total += list.count();
  const uint64_t from = total * part / parts, to = total * (part + 1) / parts;
  uint64_t before = 0;
  for (GameFacts& list : lists) {
    const uint64_t end = before + list.count();
    const uint64_t first = std::max(from, before), last = std::min(to, end);
    if (first < last) visit(list, first - before, last - before);
    before = end;
  }
}

// While the facts are gathered, the slot stands above the kind.
constexpr uint32_t kMostSlots = uint32_t(1) << 30;
constexpr uint64_t kFactBits = (uint64_t(1) << 34) - 1;

}  // namespace

template <class Use>
void ActivityTable::factsOf(const NamesRead& read, const std::vector<NameFacts>& of,
                            const GameFact& game, Use&& use) const {
  const uint32_t a = read.nameOf(game, 0), b = read.nameOf(game, 1);
  const NameFacts* names[2] = {a != kNone ? &of[a] : nullptr, b != kNone ? &of[b] : nullptr};
  const bool involved[2] = {names[0] && names[0]->slot != kNone,
                            names[1] && names[1]->slot != kNone};
  const unsigned year = game.year();
  for (unsigned side = 0; side < 2; ++side) {
    if (!involved[side]) continue;
    const NameFacts& name = *names[side];
    const NameFacts* opponent = names[1 - side];
    const unsigned code = game.code[side];
    if (year != 0 && code != 0 && kept(mix(year), name.games, kYearSample))
      use(name.slot, kRatingFact | uint64_t(year) << 8 | code);
    if (opponent && kept(opponent->mixedClass, name.games, kOpponentSample))
      use(name.slot, kOpponentFact | opponent->mixedClass);
    const uint32_t mixed = mix(game.sourceHash);
    if (game.sourceHash != 0 && kept(mixed, name.games, kSourceSample))
      use(name.slot, kSourceFact | mixed);
  }
  if (involved[0] && involved[1] && a != b && names[0]->group == names[1]->group) {
    use(names[0]->slot, kMetFact | b);
    use(names[1]->slot, kMetFact | a);
  }
}

// The facts one share of the games gives, each with its slot above it:
// written over the share's own facts of the games once these are read, in
// runs, and into `spill` where they would run ahead of the reading; and
// how many each slot has.
struct ActivityTable::ShareFacts {
  std::vector<std::pair<unsigned char*, size_t>> runs;  // where, how many
  std::vector<uint64_t> spill;
  std::vector<uint32_t> count;  // per slot; then where its next fact goes
};

void ActivityTable::collectShare(const NamesRead& read, const std::vector<NameFacts>& of,
                                 GameFacts& list, uint64_t first, uint64_t end,
                                 ShareFacts& share) const {
  unsigned char* const bytes = reinterpret_cast<unsigned char*>(list.games() + first);
  size_t written = 0;
  for (uint64_t k = first; k < end; ++k) {
    const GameFact game = list[k];
    // The 16 bytes of this game and of every game before it are free.
    const size_t room = 2 * size_t(k + 1 - first);
    factsOf(read, of, game, [&](uint32_t slot, uint64_t fact) {
      ++share.count[slot];
      const uint64_t packed = uint64_t(slot) << 34 | fact;
      if (written < room)
        std::memcpy(bytes + 8 * written++, &packed, 8);
      else
        share.spill.push_back(packed);
    });
  }
  share.runs.push_back({bytes, written});
}

void ActivityTable::collectFacts(RunContext& context, NamesRead& read) {
  // Each share of the games lists its facts with their slots on top and
  // counts them per slot; the counts become the places where each share's
  // facts of a slot go, behind those of the shares before it. A share keeps
  // its list in the memory of the games it has read: no fresh memory is
  // faulted in for it.
  if (slots_ >= kMostSlots) throw std::bad_alloc();
  std::vector<NameFacts> of(names_.size());
  for (uint32_t name = 0; name < names_.size(); ++name)
    of[name] = {slotOf_[name], groupOf_[name], names_.uses(name), mix(opponentClass_[name])};
  const unsigned parts = std::max(1u, std::min(context.threads(), 16u));
  std::vector<ShareFacts> shares(parts);
  forEachPart(context, parts, [&](unsigned p) {
    shares[p].count.assign(slots_, 0);
    forEachRunInShare(read.facts, p, parts, [&](GameFacts& list, uint64_t first, uint64_t end) {
      collectShare(read, of, list, first, end, shares[p]);
    });
  });
  factStart_.assign(size_t(slots_) + 1, 0);
  uint64_t total = 0;
  for (uint32_t slot = 0; slot < slots_; ++slot) {
    factStart_[slot] = uint32_t(total);
    for (unsigned p = 0; p < parts; ++p) {
      const uint32_t mine = shares[p].count[slot];
      shares[p].count[slot] = uint32_t(total);
      total += mine;
    }
    if (total > UINT32_MAX) throw std::bad_alloc();
  }
  factStart_[slots_] = uint32_t(total);
  // Every fact is written below, on the threads; the memory goes back to
  // the run once the facts are summed up.
  if (!facts_.allocateUninitialized(total, &context.memory())) throw std::bad_alloc();
  forEachPart(context, parts, [&](unsigned p) {
    uint32_t* place = shares[p].count.data();
    auto put = [&](uint64_t packed) { facts_[place[packed >> 34]++] = packed & kFactBits; };
    for (const auto& [bytes, count] : shares[p].runs)
      for (size_t k = 0; k < count; ++k) {
        uint64_t packed;
        std::memcpy(&packed, bytes + 8 * k, 8);
        put(packed);
      }
    for (uint64_t packed : shares[p].spill) put(packed);
  });
}

void ActivityTable::summarize(RunContext& context) {
  // Per slot: its facts sorted (a name's sample holds a few dozen), and how
  // many ratings by year, opponents, sources and names met they give.
  const unsigned parts = std::max(1u, context.threads());
  std::vector<uint32_t>* starts[4] = {&ratingStart_, &opponentStart_, &sourceStart_, &metStart_};
  for (std::vector<uint32_t>* start : starts) start->assign(size_t(slots_) + 1, 0);
  auto slotsOf = [&](unsigned p, auto&& visit) {
    for (uint32_t slot = uint32_t(uint64_t(slots_) * p / parts);
         slot < uint32_t(uint64_t(slots_) * (p + 1) / parts); ++slot)
      visit(slot, facts_.data() + factStart_[slot], size_t(factStart_[slot + 1] - factStart_[slot]));
  };
  forEachPart(context, parts, [&](unsigned p) {
    slotsOf(p, [&](uint32_t slot, uint64_t* facts, size_t count) {
      std::sort(facts, facts + count);
      forEachRun(facts, count, [&](uint64_t kind, size_t, size_t) {
        ++(*starts[kind >> 32])[slot + 1];
      });
    });
  });
  for (std::vector<uint32_t>* start : starts)
    for (uint32_t slot = 0; slot < slots_; ++slot) (*start)[slot + 1] += (*start)[slot];
  // Every value is written below, on the threads: the room is not cleared.
  ratings_ = std::make_unique_for_overwrite<YearRating[]>(ratingStart_[slots_]);
  ratedYears_.assign(slots_, RatedYears());
  opponents_ = std::make_unique_for_overwrite<uint32_t[]>(opponentStart_[slots_]);
  sources_ = std::make_unique_for_overwrite<uint32_t[]>(sourceStart_[slots_]);
  met_ = std::make_unique_for_overwrite<uint32_t[]>(metStart_[slots_]);
  forEachPart(context, parts, [&](unsigned p) {
    slotsOf(p, [&](uint32_t slot, const uint64_t* facts, size_t count) {
      uint32_t at[4] = {ratingStart_[slot], opponentStart_[slot], sourceStart_[slot],
                        metStart_[slot]};
      uint32_t* values[4] = {nullptr, opponents_.get(), sources_.get(), met_.get()};
      forEachRun(facts, count, [&](uint64_t kind, size_t first, size_t end) {
        const unsigned k = unsigned(kind >> 32);
        if (k != 0) {
          values[k][at[k]++] = uint32_t(facts[first]);
          return;
        }
        YearRating rating{uint16_t(facts[first] >> 8), uint32_t(end - first), 0, 0};
        for (size_t f = first; f < end; ++f) rating.codeSum += uint32_t(facts[f] & 0xFF);
        rating.mean = 1600.0 + 5.0 * rating.codeSum / rating.count;
        ratings_[at[0]++] = rating;
        const unsigned bit = rating.year - RatedYears::kFirstYear;
        ratedYears_[slot].words[bit / 64] |= uint64_t(1) << (bit % 64);
      });
    });
  });
  facts_.release();
  std::vector<uint32_t>().swap(factStart_);
}

void ActivityTable::gather(RunContext& context, NamesRead& read) {
  if (slots_ == 0) return;
  collectFacts(context, read);
  summarize(context);
}

Activity ActivityTable::of(uint32_t name) const {
  const uint32_t slot = slotOf_[name];
  if (slot == kNone || ratingStart_.empty()) return {};
  auto part = [](const auto* values, const std::vector<uint32_t>& start, uint32_t s) {
    return std::span(values + start[s], start[s + 1] - start[s]);
  };
  return {&ratedYears_[slot], part(ratings_.get(), ratingStart_, slot),
          part(opponents_.get(), opponentStart_, slot), part(sources_.get(), sourceStart_, slot),
          part(met_.get(), metStart_, slot)};
}

}  // namespace aliases
