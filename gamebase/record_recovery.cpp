#include "record_recovery.h"

#include <algorithm>
#include <compare>
#include <cstdio>
#include <new>
#include <numeric>

#include "file_lock.h"
#include "file_names.h"
#include "game_database.h"
#include "parallel_for.h"
#include "record_view.h"
#include "stable_sort.h"

namespace gamebase {

namespace {

using RecordSpan = DatabaseWriter::RecordSpan;

// The weights of step 3. A neighbour on either side counts far more than
// the base every candidate has: a long record holds many chance headers
// whose records fit inside it, and unlinked as they are, no number of them
// that fit side by side outweighs it. An index entry counts for more than
// one link, less than two: a record it vouches for wins over chance
// headers, but an entry pointing into the middle of a record that chains
// does not displace it.
constexpr uint32_t kBaseWeight = 1;
constexpr uint32_t kLinkWeight = 8;
constexpr uint32_t kIndexWeight = 12;

// The bytes of the games file one task of the candidate search covers, and
// the fewest items a stage splits among the threads.
constexpr uint64_t kSearchPiece = uint64_t(4) << 20;
constexpr size_t kThreadedItems = 1 << 16;

uint32_t bigEndianAt(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The offset the index entry of game i (0-based) points at.
uint64_t entryOffset(const RecoveryInput& input, uint32_t i) {
  return uint32_t(bigEndianAt(input.index + (size_t(i) + 1) * 4) - i - 2);
}

// The length of the record at `offset` when its header and the whole record
// lie in the first `size` bytes of `games`, else 0; `valid` (when given)
// tells whether the header's checksum holds.
uint32_t fittingLength(const uint8_t* games, uint64_t size, uint64_t offset, bool* valid) {
  if (offset > size || size - offset < kHeaderBytes) return 0;
  GameHeader header;
  header.loadStored(games + offset);
  const uint32_t length = recordLength(header);
  if (size - offset < length) return 0;
  if (valid) *valid = header.checksumValid();
  return length;
}

unsigned partsFor(RunContext& context, size_t items) {
  return items < kThreadedItems ? 1u : context.threads();
}

// Runs `visit(from, to)` over even shares of 0 .. items - 1 on the threads.
template <class Visit>
void forEachShare(RunContext& context, size_t items, Visit&& visit) {
  const unsigned parts = partsFor(context, items);
  forEachPart(context, parts, [&](unsigned p) {
    visit(items * p / parts, items * (p + 1) / parts);
  });
}

// Step 1: true when the index names, game by game, records that lie back
// to back from the file's start to its end; `records` then holds them in
// index order. A record there whose checksum fails is vouched for by its
// entry and by both neighbours, as the search would find too: it is kept,
// and counted in `stale`.
bool walkPlainly(RunContext& context, const RecoveryInput& input, const IndexSummary& index,
                 std::vector<RecordSpan>& records, uint32_t& stale) {
  if (index.state != IndexState::Whole || index.held == 0 || input.gamesSize > kRecoverableBytes)
    return false;
  const uint32_t n = index.held;
  records.resize(n);
  const unsigned parts = partsFor(context, n);
  std::vector<uint8_t> fine(parts, 0);
  std::vector<uint32_t> staleIn(parts, 0);
  forEachPart(context, parts, [&](unsigned p) {
    const uint32_t from = uint32_t(uint64_t(n) * p / parts);
    const uint32_t to = uint32_t(uint64_t(n) * (p + 1) / parts);
    bool ok = true;
    uint64_t offset = from < to ? entryOffset(input, from) : 0;
    for (uint32_t i = from; i < to && ok; ++i) {
      bool valid = false;
      const uint32_t length = fittingLength(input.games, input.gamesSize, offset, &valid);
      const uint64_t next = i + 1 < n ? entryOffset(input, i + 1) : input.gamesSize;
      ok = length != 0 && offset + length == next && (i > 0 || offset == 0);
      staleIn[p] += !valid;
      records[i] = {offset, length};
      offset = next;
    }
    fine[p] = ok;
  });
  stale = std::accumulate(staleIn.begin(), staleIn.end(), 0u);
  return std::all_of(fine.begin(), fine.end(), [](uint8_t ok) { return ok != 0; });
}

// The candidates in offset order: where each starts, its length, and what
// vouches for it.
struct Candidates {
  enum : uint8_t { kChecksumValid = 1, kIndexed = 2 };
  std::vector<uint32_t> start;
  std::vector<uint32_t> length;
  std::vector<uint8_t> flags;
  size_t size() const { return start.size(); }
  void add(uint32_t at, uint32_t bytes, uint8_t what) {
    start.push_back(at);
    length.push_back(bytes);
    flags.push_back(what);
  }
};

struct Found {
  uint32_t start;
  uint32_t length;
};

// The offsets of [from, to) whose header verifies and whose record fits in
// the first `size` bytes.
void searchPiece(const uint8_t* games, uint64_t size, uint64_t from, uint64_t to,
                 std::vector<Found>& out) {
  const uint64_t end = size < kHeaderBytes ? from : std::min(to, size - kHeaderBytes + 1);
  constexpr size_t kBlock = 4096;
  uint8_t valid[kBlock];
  GameHeader header;
  for (uint64_t first = from; first < end; first += kBlock) {
    const size_t count = size_t(std::min<uint64_t>(kBlock, end - first));
    findValidChecksums(games + first, count, valid);
    for (size_t k = 0; k < count; ++k) {
      if (!valid[k]) continue;
      const uint64_t offset = first + k;
      header.loadStored(games + offset);
      const uint32_t length = recordLength(header);
      if (size - offset >= length) out.push_back({uint32_t(offset), length});
    }
  }
}

// Step 2, the headers that verify: the file in pieces on the threads, the
// pieces' finds joined in offset order.
void searchHeaders(RunContext& context, const uint8_t* games, uint64_t size,
                   std::vector<Found>& found) {
  const size_t pieces = size_t((size + kSearchPiece - 1) / kSearchPiece);
  std::vector<std::vector<Found>> finds(pieces);
  std::vector<uint8_t> failed(pieces, 0);
  forEachTask(context, context.threads(), pieces, [&](size_t piece, unsigned) {
    try {
      finds[piece].reserve(size_t(std::min(kSearchPiece, size) / 64));
      searchPiece(games, size, piece * kSearchPiece, (piece + 1) * kSearchPiece, finds[piece]);
    } catch (const std::bad_alloc&) {
      failed[piece] = 1;
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) throw std::bad_alloc();
  size_t total = 0;
  for (const std::vector<Found>& piece : finds) total += piece.size();
  found.reserve(total);
  for (std::vector<Found>& piece : finds) {
    found.insert(found.end(), piece.begin(), piece.end());
    std::vector<Found>().swap(piece);
  }
}

// The item numbers 0 .. count - 1 in ascending order of `key(item)`,
// stably.
template <class Key>
std::vector<uint32_t> orderBy(RunContext& context, size_t count, Key&& key) {
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  auto fill = [&](SortEntry* entries, size_t n, unsigned) {
    for (size_t k = 0; k < n; ++k) entries[k].key = key(entries[k].item);
  };
  if (!sortStable(context, partsFor(context, count), order.data(), uint32_t(count), 1, fill))
    throw std::bad_alloc();
  return order;
}

// Step 2, the index's part: the offsets its entries point at whose records
// fit, in ascending order, each once.
std::vector<uint32_t> indexedOffsets(RunContext& context, const RecoveryInput& input,
                                     const IndexSummary& index, uint64_t scanned) {
  std::vector<uint32_t> offsets;
  offsets.reserve(index.held);
  for (uint32_t i = 0; i < index.held; ++i) {
    const uint64_t offset = entryOffset(input, i);
    if (fittingLength(input.games, scanned, offset, nullptr) != 0) offsets.push_back(uint32_t(offset));
  }
  if (!std::is_sorted(offsets.begin(), offsets.end())) {
    const std::vector<uint32_t> order =
        orderBy(context, offsets.size(), [&](uint32_t k) { return offsets[k]; });
    std::vector<uint32_t> sorted(offsets.size());
    for (size_t k = 0; k < order.size(); ++k) sorted[k] = offsets[order[k]];
    offsets.swap(sorted);
  }
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  return offsets;
}

// Step 2 whole: the verified headers and the indexed offsets merged in
// offset order.
Candidates findCandidates(RunContext& context, const RecoveryInput& input,
                          const IndexSummary& index, uint64_t scanned) {
  std::vector<Found> found;
  
  searchHeaders(context, input.games, scanned, found);
  const std::vector<uint32_t> indexed = indexedOffsets(context, input, index, scanned);
  Candidates candidates;
  candidates.start.reserve(found.size() + indexed.size());
  candidates.length.reserve(found.size() + indexed.size());
  candidates.flags.reserve(found.size() + indexed.size());
  size_t f = 0;
  for (uint32_t offset : indexed) {
    for (; f < found.size() && found[f].start < offset; ++f)
      candidates.add(found[f].start, found[f].length, Candidates::kChecksumValid);
    if (f < found.size() && found[f].start == offset) {
      candidates.add(offset, found[f++].length, Candidates::kChecksumValid | Candidates::kIndexed);
    } else {
      candidates.add(offset, fittingLength(input.games, scanned, offset, nullptr),
                     Candidates::kIndexed);
    }
  }
  for (; f < found.size(); ++f)
    candidates.add(found[f].start, found[f].length, Candidates::kChecksumValid);
  return candidates;
}

// Step 3's weights, in offset order; `next[i]` is set to the first
// candidate that starts at or behind the end of candidate i (m for none).
std::vector<uint8_t> weigh(RunContext& context, const Candidates& c, uint64_t size,
                           std::vector<uint32_t>& next) {
  const size_t m = c.size();
  enum : uint8_t { kByCandidate = 1, kByFileEnd = 2 };
  std::vector<uint8_t> followed(m, 0);
  forEachShare(context, m, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const uint64_t end = uint64_t(c.start[i]) + c.length[i];
      const size_t n = size_t(std::lower_bound(c.start.begin() + long(i) + 1, c.start.end(), end) -
                              c.start.begin());
      next[i] = uint32_t(n);
      if (n < m && c.start[n] == end) followed[i] = kByCandidate;
      else if (end == size) followed[i] = kByFileEnd;
    }
  });
  // A candidate followed by another makes that one preceded. Several may
  // end where one starts, so this pass runs on one thread.
  std::vector<uint8_t> preceded(m, 0);
  for (size_t i = 0; i < m; ++i)
    if (followed[i] == kByCandidate) preceded[next[i]] = 1;
  std::vector<uint8_t> weight(m);
  forEachShare(context, m, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const unsigned links = (preceded[i] || c.start[i] == 0) + (followed[i] != 0);
      weight[i] = uint8_t(kBaseWeight + kLinkWeight * links +
                          ((c.flags[i] & Candidates::kIndexed) ? kIndexWeight : 0));
    }
  });
  return weight;
}

// The score of a set of candidates: its weight, then the bytes it covers.
struct Score {
  uint64_t weight = 0;
  uint64_t bytes = 0;
  Score plus(uint64_t w, uint64_t b) const { return {weight + w, bytes + b}; }
  auto operator<=>(const Score&) const = default;
};

// Step 3: the candidates chosen, in offset order. The scheduling runs in
// its mirror form, from the last start back to the first, over the order
// the search found the candidates in (by their starts), which spares a sort
// by their ends.
std::vector<uint32_t> choose(RunContext& context, const Candidates& c, uint64_t size) {
  const size_t m = c.size();
  std::vector<uint32_t> next(m);
  const std::vector<uint8_t> weight = weigh(context, c, size, next);
  // best[i]: the greatest score of non-overlapping candidates among those
  // from i on. A candidate is taken only when it gains something: of two
  // sets of one weight the one covering more bytes wins, and on a full tie
  // the set that starts later stays.
  std::vector<Score> best(m + 1);
  auto with = [&](size_t i) { return best[next[i]].plus(weight[i], c.length[i]); };
  for (size_t i = m; i > 0; --i) best[i - 1] = std::max(best[i], with(i - 1));
  std::vector<uint32_t> chosen;
  for (size_t i = 0; i < m;) {
    if (best[i + 1] < with(i)) {
      chosen.push_back(uint32_t(i));
      i = next[i];
    } else {
      ++i;
    }
  }
  return chosen;
}

// Steps 3 and 4 in file order: the chosen candidates, with every gap that
// records fill exactly filled by them, and the other gaps left out.
std::vector<RecordSpan> keepInFileOrder(const RecoveryInput& input, uint64_t scanned,
                                        const Candidates& c, const std::vector<uint32_t>& chosen,
                                        Recovery& recovery) {
  std::vector<RecordSpan> kept;
  kept.reserve(chosen.size());
  uint64_t at = 0;
  auto gap = [&](uint64_t to) {
    if (at == to) return;
    // Records that follow each other from the gap's start and end exactly
    // where it ends (in a chain that verified, records whose checksums fail
    // leave such gaps, one or a few side by side).
    uint64_t end = at;
    uint32_t records = 0;
    while (end < to) {
      const uint32_t length = fittingLength(input.games, to, end, nullptr);
      if (length == 0) break;
      end += length;
      ++records;
    }
    if (end != to) {
      recovery.leftOut.push_back({at, to});
      return;
    }
    for (uint64_t from = at; records > 0; --records) {
      bool valid = false;
      const uint32_t length = fittingLength(input.games, to, from, &valid);
      kept.push_back({from, length});
      recovery.staleChecksums += !valid;
      from += length;
    }
  };
  for (uint32_t i : chosen) {
    gap(c.start[i]);
    kept.push_back({c.start[i], c.length[i]});
    recovery.staleChecksums += !(c.flags[i] & Candidates::kChecksumValid);
    at = uint64_t(c.start[i]) + c.length[i];
  }
  gap(scanned);
  // Bytes beyond the reach of an index entry join the stretch before them.
  if (input.gamesSize > scanned) {
    if (!recovery.leftOut.empty() && recovery.leftOut.back().to == scanned)
      recovery.leftOut.back().to = input.gamesSize;
    else
      recovery.leftOut.push_back({scanned, input.gamesSize});
  }
  return kept;
}

// Step 5: the kept records (in file order) into the order of the index's
// entries, the rest behind them.
void placeRecords(const RecoveryInput& input, const std::vector<RecordSpan>& kept,
                  Recovery& recovery) {
  const IndexSummary& index = recovery.index;
  std::vector<uint8_t> placed(kept.size(), 0);
  recovery.records.reserve(kept.size());
  size_t next = 0;  // where the record of the next entry is looked for first
  for (uint32_t i = 0; i < index.held; ++i) {
    const uint64_t offset = entryOffset(input, i);
    // An unfinished output's index may end with its end entry, which points
    // at the end of the games file and names no game.
    if (index.state == IndexState::Unfinished && i + 1 == index.held && offset == input.gamesSize)
      break;
    size_t k = next;
    if (k >= kept.size() || kept[k].offset != offset) {
      k = size_t(std::lower_bound(kept.begin(), kept.end(), offset,
                                  [](const RecordSpan& r, uint64_t o) { return r.offset < o; }) -
                 kept.begin());
    }
    if (k >= kept.size() || kept[k].offset != offset) {
      ++recovery.entriesAtNoRecord;
    } else if (placed[k]) {
      ++recovery.repeatedEntries;
    } else {
      placed[k] = 1;
      recovery.records.push_back(kept[k]);
      next = k + 1;
    }
  }
  for (size_t k = 0; k < kept.size(); ++k) {
    if (placed[k]) continue;
    recovery.records.push_back(kept[k]);
    ++recovery.unknownToIndex;
  }
}

// For an unfinished output: where the records from the file's start break
// off with records behind the break, the start of the record the break
// lies in (see Recovery::olderOutputFrom).
uint64_t olderOutputStart(const std::vector<RecordSpan>& kept) {
  if (kept.empty()) return UINT64_MAX;
  if (kept[0].offset != 0) return 0;
  size_t k = 0;
  while (k + 1 < kept.size() && kept[k + 1].offset == kept[k].offset + kept[k].length) ++k;
  return k + 1 < kept.size() ? kept[k].offset : UINT64_MAX;
}

}  // namespace

IndexSummary summarizeIndex(const RecoveryInput& input) {
  IndexSummary summary;
  if (input.index == nullptr || input.indexSize < 4) return summary;
  const uint64_t entries = std::min<uint64_t>(input.indexSize / 4 - 1, UINT32_MAX);
  const uint32_t first = bigEndianAt(input.index);
  if (first == 0) {
    summary.state = IndexState::Unfinished;
    summary.held = uint32_t(entries);
    return summary;
  }
  summary.claimed = first - 1;
  summary.held = uint32_t(std::min<uint64_t>(entries, summary.claimed));
  summary.state = summary.held < summary.claimed ? IndexState::Cut : IndexState::Whole;
  return summary;
}

bool recoverRecords(RunContext& context, const RecoveryInput& input, Recovery& recovery) {
  recovery = Recovery{};
  recovery.index = summarizeIndex(input);
  try {
    if (walkPlainly(context, input, recovery.index, recovery.records, recovery.staleChecksums)) {
      recovery.plainWalk = true;
      return true;
    }
    std::vector<RecordSpan>().swap(recovery.records);
    recovery.staleChecksums = 0;
    const uint64_t scanned = std::min(input.gamesSize, kRecoverableBytes);
    std::vector<RecordSpan> kept;
    {
      const Candidates candidates = findCandidates(context, input, recovery.index, scanned);
      const std::vector<uint32_t> chosen = choose(context, candidates, scanned);
      kept = keepInFileOrder(input, scanned, candidates, chosen, recovery);
    }
    placeRecords(input, kept, recovery);
    if (recovery.index.state == IndexState::Unfinished) recovery.olderOutputFrom = olderOutputStart(kept);
    return true;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Not enough memory to search the games file for its records\n");
    return false;
  }
}

bool RecoverySource::open(const std::string& name) {
  close();
  DatabaseFileNames names = databaseFileNames(name);
  gamesName_ = std::move(names.games);
  indexName_ = std::move(names.index);
  auto refuse = [this](const std::string& shown, const MappedFile& file) {
    std::fprintf(stderr, "Cannot open file %s\n", shown.c_str());
    if (file.refusedByAnotherProgram()) reportInUseByAnotherProgram(shown);
    close();
    return false;
  };
  if (!games_.open(resolveCaseInsensitive(gamesName_), Access::Read, Visits::InOrder))
    return refuse(gamesName_, games_);
  const std::string indexPath = resolveCaseInsensitive(indexName_);
  indexOnDisk_ = fileExists(indexPath);
  // An index that cannot be read (an empty one cannot be mapped) gives no
  // entries; only one another program is writing stops the recovery.
  if (indexOnDisk_ && !index_.open(indexPath, Access::Read, Visits::InOrder) &&
      index_.refusedByAnotherProgram())
    return refuse(indexName_, index_);
  return true;
}

void RecoverySource::close() {
  games_.close();
  index_.close();
  indexOnDisk_ = false;
}

RecoveryInput RecoverySource::input() const {
  RecoveryInput in;
  in.games = games_.view();
  in.gamesSize = games_.size();
  if (index_.isMapped()) {
    in.index = index_.view();
    in.indexSize = index_.size();
  }
  return in;
}

}  // namespace gamebase
