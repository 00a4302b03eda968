#include "grouping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
#include <new>
#include <string>

#include "function_ref.h"
#include "name_forms.h"
#include "parallel_for.h"
#include "stable_sort.h"

namespace aliases {

using namespace gamebase;

namespace {

// ---------------------------------------------------------------- sorting by texts

using KeyOf = FunctionRef<void(uint32_t item, std::string& key)>;

// The key texts of items 0 .. count - 1, as `keyOf` appends them, one
// behind the other; made a share of the items per thread. `textBytes`: about
// how long they are in all.
struct Keys {
  std::string bytes;
  std::vector<uint32_t> start;  // item k's key is bytes[start[k], start[k + 1])
  size_t longest = 0;
  std::string_view of(uint32_t item) const {
    return std::string_view(bytes).substr(start[item], start[item + 1] - start[item]);
  }
};

Keys makeKeys(RunContext& context, uint32_t count, KeyOf keyOf, size_t textBytes) {
  const unsigned parts = std::max(1u, context.threads());
  // The room each share needs as a rule, taken on the calling thread: room
  // a worker takes grows its own allocator's heap, page by page.
  std::vector<std::string> texts(parts);
  std::vector<std::vector<uint32_t>> ends(parts);
  for (unsigned part = 0; part < parts; ++part) {
    texts[part].reserve(textBytes / parts + 64);
    ends[part].reserve(count / parts + 1);
  }
  forEachPart(context, parts, [&](unsigned part) {
    for (uint32_t k = uint32_t(uint64_t(count) * part / parts);
         k < uint32_t(uint64_t(count) * (part + 1) / parts); ++k) {
      keyOf(k, texts[part]);
      ends[part].push_back(uint32_t(texts[part].size()));
    }
  });
  Keys keys;
  keys.start.push_back(0);
  for (unsigned part = 0; part < parts; ++part) {
    const uint32_t base = uint32_t(keys.bytes.size());
    keys.bytes += texts[part];
    for (uint32_t end : ends[part]) {
      keys.longest = std::max<size_t>(keys.longest, base + end - keys.start.back());
      keys.start.push_back(base + end);
    }
  }
  return keys;
}

// The items in byte order of their keys, stably.
std::vector<uint32_t> sortByKeys(RunContext& context, const Keys& keys) {
  const uint32_t count = uint32_t(keys.start.size() - 1);
  std::vector<uint32_t> order(count);
  for (uint32_t k = 0; k < count; ++k) order[k] = k;
  const unsigned levels = unsigned(std::max<size_t>(1, (keys.longest + 7) / 8));
  auto fill = [&](SortEntry* entries, size_t n, unsigned level) {
    for (size_t k = 0; k < n; ++k) {
      const std::string_view key = keys.of(entries[k].item);
      uint64_t word = 0;
      for (size_t b = 0, at = size_t(level) * 8; b < 8; ++b, ++at)
        word = word << 8 | (at < key.size() ? uint8_t(key[at]) : 0u);
      entries[k].key = word;
    }
  };
  if (!sortStable(context, context.threads(), order.data(), count, levels, fill))
    throw std::bad_alloc();
  return order;
}

// The class of each item: items of equal keys share one, numbered in the
// order of `order` (sorted by the keys).
std::vector<uint32_t> classesOf(const std::vector<uint32_t>& order, const Keys& keys) {
  std::vector<uint32_t> classOf(order.size());
  uint32_t classes = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || keys.of(order[k]) != keys.of(order[k - 1])) ++classes;
    classOf[order[k]] = classes - 1;
  }
  return classOf;
}

// ---------------------------------------------------------------- blocks

// The names of one folded surname whose given names start with one letter
// (or that are bare): `members` [start, end) of the block order.
struct Block {
  uint32_t start;
  uint32_t end;
  uint32_t foldClass;
  char initial;  // 0 for the bare names
};

struct Blocks {
  std::vector<uint32_t> members;      // names, block after block
  std::vector<Block> blocks;          // by folded surname, then initial
  std::vector<uint32_t> firstOfClass;  // per fold class, its first block; one more at the end
  std::vector<std::string> folded;     // per fold class
};

void appendBlockKey(std::string_view name, std::string& key) {
  const NameParts parts = splitName(name);
  appendFoldedSurname(parts.surname, key);
  key.push_back('\x02');
  const char initial = givenWords(parts.given).initial();
  key.push_back(initial ? initial : '\x01');
}

Blocks makeBlocks(RunContext& context, const NameList& names, Candidates& out) {
  const uint32_t n = names.size();
  const Keys keys = makeKeys(
      context, n, [&](uint32_t name, std::string& key) { appendBlockKey(names.text(name), key); },
      names.byteCount() + 2 * size_t(n));
  Blocks b;
  b.members = sortByKeys(context, keys);
  out.foldClass.assign(n, 0);
  out.bare.assign(n, false);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t name = b.members[k];
    // The key: the folded surname, a separator, the initial (1 for none).
    const std::string_view key = keys.of(name);
    const std::string_view folded = key.substr(0, key.size() - 2);
    const char initial = key.back() == '\x01' ? 0 : key.back();
    out.bare[name] = initial == 0;
    const bool newClass = k == 0 || folded != b.folded.back();
    if (newClass) {
      b.firstOfClass.push_back(uint32_t(b.blocks.size()));
      b.folded.emplace_back(folded);
    }
    const uint32_t foldClass = uint32_t(b.folded.size() - 1);
    out.foldClass[name] = foldClass;
    if (newClass || b.blocks.back().initial != initial)
      b.blocks.push_back({k, k, foldClass, initial});
    b.blocks.back().end = k + 1;
  }
  b.firstOfClass.push_back(uint32_t(b.blocks.size()));
  return b;
}

// Whether two surnames (without a comma) are equal up to letter case,
// blanks and periods, as their case keys are.
bool sameUpToCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && (a[i] == ' ' || a[i] == '.')) ++i;
    while (j < b.size() && (b[j] == ' ' || b[j] == '.')) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (lower(a[i++]) != lower(b[j++])) return false;
  }
}

// The rule that joins two compatible names of one folded surname.
Rule ruleWithinFold(const NameList& names, const Candidates& c, uint32_t x, uint32_t y) {
  if (c.caseClass[x] == c.caseClass[y]) return Rule::Case;
  return sameUpToCase(splitName(names.text(x)).surname, splitName(names.text(y)).surname)
             ? Rule::Given
             : Rule::Folded;
}

Candidate pairOf(uint32_t x, uint32_t y, Rule rule) {
  return {std::min(x, y), std::max(x, y), rule};
}

// Lists made a share at a time, one per share, in the order of the shares.
template <class T>
using Lists = std::vector<std::vector<T>>;

// Runs `make(from, to, list)` for the items [from, to) of each even share
// of `count` items, on the threads, each share filling a list of its own.
template <class T, class Make>
Lists<T> madeOnThreads(RunContext& context, size_t count, Make&& make) {
  const unsigned parts = std::max(1u, context.threads());
  Lists<T> made(parts);
  forEachPart(context, parts, [&](unsigned part) {
    std::vector<T> mine;
    make(count * part / parts, count * (part + 1) / parts, mine);
    made[part].swap(mine);
  });
  return made;
}

// The lists of `all`, one behind the other, in room taken once.
template <class T>
std::vector<T> concatenated(std::initializer_list<const Lists<T>*> all) {
  size_t total = 0;
  for (const Lists<T>* lists : all)
    for (const std::vector<T>& list : *lists) total += list.size();
  std::vector<T> out;
  out.reserve(total);
  for (const Lists<T>* lists : all)
    for (const std::vector<T>& list : *lists) out.insert(out.end(), list.begin(), list.end());
  return out;
}

// Rules 1 to 3: the compatible pairs of every block.
Lists<Candidate> pairsWithinBlocks(RunContext& context, const NameList& names,
                                         const Blocks& b, const Candidates& c) {
  return madeOnThreads<Candidate>(
      context, b.blocks.size(), [&](size_t from, size_t to, std::vector<Candidate>& pairs) {
        std::vector<GivenWords> given;
        for (size_t k = from; k < to; ++k) {
          const Block& block = b.blocks[k];
          given.clear();
          for (uint32_t m = block.start; m < block.end; ++m)
            given.push_back(givenWords(splitName(names.text(b.members[m])).given));
          for (uint32_t i = block.start; i < block.end; ++i)
            for (uint32_t j = i + 1; j < block.end; ++j) {
              if (!compatibleGiven(given[i - block.start], given[j - block.start])) continue;
              const uint32_t x = b.members[i], y = b.members[j];
              pairs.push_back(pairOf(x, y, ruleWithinFold(names, c, x, y)));
            }
        }
      });
}

// ---------------------------------------------------------------- surnames a few edits apart

// Every way of dropping up to two letters of a folded surname that a
// neighbour within its allowed edits could share is told by a fingerprint
// of the letters left: a polynomial in the letters, computed from the
// surname's prefix sums in a few steps per way. Surnames whose ways share a
// fingerprint are compared letter by letter, so two texts that happen to
// share one cost a comparison and no more.
class Deletions {
 public:
  /// For a surname of at most kLongest letters.
  explicit Deletions(std::string_view folded) : n_(std::min(folded.size(), kLongest)) {
    prefix_[0] = 0;
    uint64_t power = 1;
    for (size_t k = 0; k < n_; ++k) {
      prefix_[k + 1] = prefix_[k] + uint8_t(folded[k]) * power;
      power *= kBase;
    }
  }
  static constexpr size_t kLongest = 250;
  /// The letters a surname of `n` may drop: its allowed edits, none past
  /// kLongest letters.
  static unsigned mostDropped(size_t n) { return n > kLongest ? 0 : editsAllowed(n); }
  /// How many ways of dropping `dropped` letters a surname of `n` has.
  static uint64_t ways(size_t n, unsigned dropped) {
    if (dropped > mostDropped(n) || mostDropped(n) == 0) return 0;
    return dropped == 0 ? 1 : dropped == 1 ? n : uint64_t(n) * (n - 1) / 2;
  }
  /// Calls `use(fingerprint)` for each way of dropping `dropped` letters
  /// (0: the surname itself), where the surname may drop as many.
  template <class Use>
  void forEachDropping(unsigned dropped, Use&& use) const {
    if (ways(n_, dropped) == 0) return;
    if (dropped == 0) return use(prefix_[n_]);
    for (size_t i = 0; i < n_; ++i) {
      const uint64_t head = prefix_[i];
      if (dropped == 1) {
        use(head + (prefix_[n_] - prefix_[i + 1]) * kInverse);
        continue;
      }
      for (size_t j = i + 1; j < n_; ++j)
        use(head + (prefix_[j] - prefix_[i + 1]) * kInverse +
            (prefix_[n_] - prefix_[j + 1]) * kInverse * kInverse);
    }
  }

 private:
  // An odd base and its inverse modulo 2^64: dividing by the base moves the
  // letters behind a dropped one down a place.
  static constexpr uint64_t kBase = 0x100000001B3ull;
  static constexpr uint64_t kInverse = [] {
    uint64_t x = kBase;  // Newton's steps double the correct low bits
    for (int k = 0; k < 6; ++k) x *= 2 - kBase * x;
    return x;
  }();
  size_t n_;
  uint64_t prefix_[kLongest + 1];
};

// The ways of the blocks by cell: a cell holds the ways of the blocks of
// one initial that leave one number of letters. Two surnames within their
// allowed edits share a way, which leaves as many letters of each, and
// rule 4 pairs only blocks of one initial, so the ways of two cells never
// need to meet.
struct Cells {
  size_t lengths = 0;  // cell (initial, length) is initial * lengths + length
  std::vector<uint64_t> ways;  // per cell
  // The blocks that have ways, in order of their own cell (the cell of the
  // block itself, no letter dropped), those cells, and the folded surnames
  // of those blocks one behind the other in that order, so that the shares
  // read them in turn: the k-th is letters[start[k], start[k + 1]).
  std::vector<uint32_t> blocks;
  std::vector<uint64_t> cellOf;
  std::string letters;
  std::vector<uint32_t> start;
  std::string_view folded(size_t k) const {
    return std::string_view(letters).substr(start[k], start[k + 1] - start[k]);
  }
};

Cells cellsOf(RunContext& context, const Blocks& b) {
  Cells c;
  std::vector<uint32_t> with;
  for (uint32_t k = 0; k < b.blocks.size(); ++k) {
    const size_t n = b.folded[b.blocks[k].foldClass].size();
    if (Deletions::mostDropped(n) == 0) continue;
    with.push_back(k);
    c.lengths = std::max(c.lengths, n + 1);
  }
  auto cellOf = [&](uint32_t k) {
    return uint8_t(b.blocks[k].initial) * c.lengths + b.folded[b.blocks[k].foldClass].size();
  };
  c.ways.assign(256 * c.lengths, 0);
  for (uint32_t k : with) {
    const size_t n = b.folded[b.blocks[k].foldClass].size();
    for (unsigned dropped = 0; dropped <= 2; ++dropped)
      c.ways[cellOf(k) - dropped] += Deletions::ways(n, dropped);
  }
  auto fill = [&](SortEntry* entries, size_t n, unsigned) {
    for (size_t k = 0; k < n; ++k) entries[k].key = cellOf(entries[k].item);
  };
  if (!sortStable(context, context.threads(), with.data(), uint32_t(with.size()), 1, fill))
    throw std::bad_alloc();
  c.blocks.swap(with);
  c.start.push_back(0);
  for (uint32_t k : c.blocks) {
    c.cellOf.push_back(cellOf(k));
    c.letters += b.folded[b.blocks[k].foldClass];
    c.start.push_back(uint32_t(c.letters.size()));
  }
  return c;
}

// The ways looked at together: those of cells `first` to `last` whose
// fingerprint falls in range `residue` of `modulus`; the blocks that have
// such ways are Cells::blocks[fromBlock, toBlock).
struct Share {
  uint64_t first;
  uint64_t last;
  uint64_t modulus;
  uint64_t residue;
  size_t fromBlock;
  size_t toBlock;
  bool holds(uint64_t cell) const { return cell >= first && cell <= last; }
};

// Cuts the cells into shares of about `most` ways: cells together while
// they fit, a cell with more ways cut by fingerprint.
std::vector<Share> cutIntoShares(const Cells& c, uint64_t most) {
  std::vector<Share> shares;
  auto add = [&](uint64_t first, uint64_t last, uint64_t modulus, uint64_t residue) {
    // A block's own cell is the highest it has ways in, two above the lowest.
    const auto from = std::lower_bound(c.cellOf.begin(), c.cellOf.end(), first);
    const auto to = std::upper_bound(c.cellOf.begin(), c.cellOf.end(), last + 2);
    shares.push_back({first, last, modulus, residue, size_t(from - c.cellOf.begin()),
                      size_t(to - c.cellOf.begin())});
  };
  for (uint64_t cell = 0; cell < c.ways.size();) {
    if (c.ways[cell] == 0) {
      ++cell;
      continue;
    }
    if (c.ways[cell] > most) {
      const uint64_t modulus = (c.ways[cell] + most - 1) / most;
      for (uint64_t r = 0; r < modulus; ++r) add(cell, cell, modulus, r);
      ++cell;
      continue;
    }
    uint64_t last = cell, sum = 0;
    for (uint64_t next = cell;
         next < c.ways.size() && c.ways[next] <= most && sum + c.ways[next] <= most; ++next) {
      sum += c.ways[next];
      if (c.ways[next] > 0) last = next;
    }
    add(cell, last, 1, 0);
    cell = last + 1;
  }
  return shares;
}

// A way: its fingerprint and its block.
#pragma pack(push, 4)
struct Way {
  uint64_t fingerprint;
  uint32_t block;
};
#pragma pack(pop)

// The part of `parts` that `value` falls in when its 2^64 values are cut
// into even ranges.
uint64_t rangeOf(uint64_t value, uint64_t parts) {
  return uint64_t((static_cast<unsigned __int128>(value) * parts) >> 64);
}

// Calls `use(fingerprint)` for every way of the k-th block of the cells
// that lies in the share.
template <class Use>
void forEachWayInShare(const Cells& c, size_t k, const Share& share, Use&& use) {
  const uint64_t cell = c.cellOf[k];
  const Deletions deletions(c.folded(k));
  for (unsigned dropped = 0; dropped <= 2; ++dropped) {
    if (!share.holds(cell - dropped)) continue;
    deletions.forEachDropping(dropped, [&](uint64_t fingerprint) {
      if (share.modulus == 1 || rangeOf(fingerprint, share.modulus) == share.residue)
        use(fingerprint);
    });
  }
}

// The room the threads work in, kept from share to share so that each
// thread takes its room once: the ways as they hand them on,
// made[maker][owner], and each owner's ways together with their order.
struct NearWork {
  std::vector<std::vector<std::vector<Way>>> made;
  std::vector<std::vector<Way>> owned;
  std::vector<std::vector<uint32_t>> order;
};

// The pairs of blocks of one initial (lower << 32 | higher) whose ways in
// the share share a fingerprint. Each thread makes the ways of a part of
// the blocks and hands each way to the thread that owns its fingerprint,
// which sorts the ways it owns and pairs the blocks of each fingerprint:
// the pairs are the same on any number of threads.
std::vector<uint64_t> sharingPairs(RunContext& context, const Blocks& b, const Cells& c,
                                   const Share& share, NearWork& work) {
  const unsigned parts = std::max(1u, context.threads());
  // The owner by bits of the fingerprint other than those the share went by.
  auto ownerOf = [&](uint64_t fingerprint) { return unsigned(rangeOf(fingerprint << 24, parts)); };
  work.made.resize(parts);
  work.owned.resize(parts);
  work.order.resize(parts);
  forEachPart(context, parts, [&](unsigned maker) {
    std::vector<std::vector<Way>>& mine = work.made[maker];
    mine.resize(parts);
    for (std::vector<Way>& list : mine) list.clear();
    const size_t blocks = share.toBlock - share.fromBlock;
    for (size_t k = share.fromBlock + blocks * maker / parts;
         k < share.fromBlock + blocks * (maker + 1) / parts; ++k)
      forEachWayInShare(c, k, share, [&](uint64_t fingerprint) {
        mine[ownerOf(fingerprint)].push_back({fingerprint, c.blocks[k]});
      });
  });
  std::vector<std::vector<uint64_t>> found(parts);
  forEachPart(context, parts, [&](unsigned owner) {
    std::vector<Way>& ways = work.owned[owner];
    ways.clear();
    for (std::vector<std::vector<Way>>& byMaker : work.made)
      ways.insert(ways.end(), byMaker[owner].begin(), byMaker[owner].end());
    // Sorted by the low half of the fingerprints, which the share and the
    // owner did not go by; ways of one low half and another fingerprint
    // are told apart below.
    const uint32_t count = uint32_t(ways.size());
    std::vector<uint32_t>& order = work.order[owner];
    order.resize(count);
    for (uint32_t k = 0; k < count; ++k) order[k] = k;
    auto fill = [&](SortEntry* entries, size_t n, unsigned) {
      for (size_t k = 0; k < n; ++k) entries[k].key = uint32_t(ways[entries[k].item].fingerprint);
    };
    if (!sortStable(context, 1, order.data(), count, 1, fill)) throw std::bad_alloc();
    std::vector<uint64_t> pairs;
    for (size_t start = 0, end; start < count; start = end) {
      const uint32_t low = uint32_t(ways[order[start]].fingerprint);
      for (end = start + 1; end < count && uint32_t(ways[order[end]].fingerprint) == low;) ++end;
      for (size_t i = start; i < end; ++i)
        for (size_t j = i + 1; j < end; ++j) {
          const Way& x = ways[order[i]];
          const Way& y = ways[order[j]];
          if (x.fingerprint == y.fingerprint && x.block != y.block &&
              b.blocks[x.block].initial == b.blocks[y.block].initial)
            pairs.push_back(uint64_t(std::min(x.block, y.block)) << 32 |
                            std::max(x.block, y.block));
        }
    }
    found[owner].swap(pairs);
  });
  std::vector<uint64_t> all;
  for (const std::vector<uint64_t>& pairs : found)
    all.insert(all.end(), pairs.begin(), pairs.end());
  return all;
}

// The pairs of blocks (lower << 32 | higher) of one initial whose folded
// surnames are within their allowed edits, in ascending order. Rule 4 joins
// only names of one initial; the ways are taken a share at a time, so that
// few are held at once.
std::vector<uint64_t> nearBlocks(RunContext& context, const Blocks& b) {
  constexpr uint64_t kPerShare = uint64_t(1) << 19;
  std::vector<uint64_t> sharing;
  const Cells cells = cellsOf(context, b);
  {
    NearWork work;
    for (const Share& share : cutIntoShares(cells, kPerShare)) {
      const std::vector<uint64_t> found = sharingPairs(context, b, cells, share, work);
      sharing.insert(sharing.end(), found.begin(), found.end());
    }
  }
  sortKeepingEachOnce(context, context.threads(), sharing);
  const Lists<uint64_t> near = madeOnThreads<uint64_t>(
      context, sharing.size(), [&](size_t from, size_t to, std::vector<uint64_t>& near) {
        for (size_t k = from; k < to; ++k) {
          const std::string& u = b.folded[b.blocks[sharing[k] >> 32].foldClass];
          const std::string& v = b.folded[b.blocks[uint32_t(sharing[k])].foldClass];
          if (withinEdits(u, v, editsAllowed(std::min(u.size(), v.size()))))
            near.push_back(sharing[k]);
        }
      });
  return concatenated<uint64_t>({&near});
}

// Rule 4: the compatible pairs of names of two blocks of near surnames.
Lists<Candidate> pairsOfNearSurnames(RunContext& context, const NameList& names,
                                           const Blocks& b) {
  const std::vector<uint64_t> near = nearBlocks(context, b);
  return madeOnThreads<Candidate>(context, near.size(), [&](size_t from, size_t to,
                                                           std::vector<Candidate>& pairs) {
    std::vector<GivenWords> given;  // of the names of the second block
    for (size_t k = from; k < to; ++k) {
      const Block& bx = b.blocks[near[k] >> 32];
      const Block& by = b.blocks[uint32_t(near[k])];
      given.clear();
      for (uint32_t q = by.start; q < by.end; ++q)
        given.push_back(givenWords(splitName(names.text(b.members[q])).given));
      for (uint32_t p = bx.start; p < bx.end; ++p) {
        const uint32_t u = b.members[p];
        const GivenWords gu = givenWords(splitName(names.text(u)).given);
        for (uint32_t q = by.start; q < by.end; ++q)
          if (compatibleGiven(gu, given[q - by.start]))
            pairs.push_back(pairOf(u, b.members[q], Rule::Edits));
      }
    }
  });
}

// ---------------------------------------------------------------- candidate groups

struct Components {
  std::vector<uint32_t> parent;
  explicit Components(size_t n) : parent(n) {
    for (size_t k = 0; k < n; ++k) parent[k] = uint32_t(k);
  }
  uint32_t find(uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  void unite(uint32_t x, uint32_t y) {
    x = find(x);
    y = find(y);
    if (x != y) parent[std::max(x, y)] = std::min(x, y);
  }
};

void markCandidateGroups(const Blocks& b, Candidates& c) {
  Components components(c.foldClass.size());
  for (const Candidate& pair : c.pairs) components.unite(pair.a, pair.b);
  // A bare surname may join the one player of its surname: every name of
  // the surname may end up in its group.
  for (uint32_t fold = 0; fold + 1 < b.firstOfClass.size(); ++fold) {
    const Block& first = b.blocks[b.firstOfClass[fold]];
    if (first.initial != 0) continue;
    const uint32_t end = b.blocks[b.firstOfClass[fold + 1] - 1].end;
    for (uint32_t k = first.start + 1; k < end; ++k)
      components.unite(b.members[first.start], b.members[k]);
  }
  std::vector<uint32_t> size(c.foldClass.size(), 0);
  for (uint32_t name = 0; name < size.size(); ++name) ++size[components.find(name)];
  c.groupOf.assign(size.size(), kNone);
  for (uint32_t name = 0; name < size.size(); ++name) {
    const uint32_t root = components.find(name);
    if (size[root] > 1) c.groupOf[name] = root;
  }
}

}  // namespace

Candidates findCandidates(RunContext& context, const NameList& names) {
  Candidates c;
  const uint32_t n = names.size();
  const Keys caseKeys = makeKeys(
      context, n, [&](uint32_t name, std::string& key) { appendCaseKey(names.text(name), key); },
      names.byteCount());
  c.caseClass = classesOf(sortByKeys(context, caseKeys), caseKeys);
  const Blocks blocks = makeBlocks(context, names, c);
  const Lists<Candidate> within = pairsWithinBlocks(context, names, blocks, c);
  const Lists<Candidate> near = pairsOfNearSurnames(context, names, blocks);
  c.pairs = concatenated<Candidate>({&within, &near});
  markCandidateGroups(blocks, c);
  return c;
}

double largestRatingGap(const Activity& a, const Activity& b, unsigned* commonYears,
                        uint16_t* year) {
  double largest = 0;
  unsigned common = 0;
  for (size_t i = 0, j = 0; i < a.ratings.size() && j < b.ratings.size();) {
    const YearRating& x = a.ratings[i];
    const YearRating& y = b.ratings[j];
    if (x.year != y.year) {
      (x.year < y.year ? i : j)++;
      continue;
    }
    ++common;
    const double gap = std::fabs(x.mean - y.mean);
    if (gap > largest || common == 1) {
      largest = gap;
      if (year) *year = x.year;
    }
    ++i;
    ++j;
  }
  if (commonYears) *commonYears = common;
  return largest;
}

bool ratingsApart(const Activity& a, const Activity& b) {
  if (!a.ratedYears || !b.ratedYears) return false;
  // The common years are the bits both have; a year's rating is the one
  // behind as many as the name has bits below it.
  unsigned belowA = 0, belowB = 0;
  for (unsigned w = 0; w < 4; ++w) {
    const uint64_t ya = a.ratedYears->words[w], yb = b.ratedYears->words[w];
    for (uint64_t common = ya & yb; common; common &= common - 1) {
      const uint64_t below = (common & -common) - 1;
      const YearRating& x = a.ratings[belowA + unsigned(std::popcount(ya & below))];
      const YearRating& y = b.ratings[belowB + unsigned(std::popcount(yb & below))];
      if (std::fabs(x.mean - y.mean) > Evidence::kMostGap) return true;
    }
    belowA += unsigned(std::popcount(ya));
    belowB += unsigned(std::popcount(yb));
  }
  return false;
}

Evidence weighEvidence(const NameList& names, const ActivityTable& activity, uint32_t a,
                       uint32_t b) {
  Evidence e;
  const unsigned fa = names.firstYear(a), la = names.lastYear(a);
  const unsigned fb = names.firstYear(b), lb = names.lastYear(b);
  e.yearsOverlap = fa != 0 && fb != 0 && fa <= lb + 1 && fb <= la + 1;
  const Activity x = activity.of(a), y = activity.of(b);
  e.largestGap = largestRatingGap(x, y, &e.commonRatedYears, &e.gapYear);
  e.sharesOpponent = shareANumber(x.opponents, y.opponents);
  e.sharesSource = shareANumber(x.sources, y.sources);
  e.rarerGames = std::min(names.uses(a), names.uses(b));
  return e;
}

namespace {

// The place of a join among all joins: the key of its pair, two words (see
// placeOfPair), or for a join of a bare surname (rule 5, after all pairs)
// the rule and its place among those joins.
struct PlacedJoin {
  uint64_t place[2];
  Join join;
};

// The pairs are tried rule by rule; within a rule the pairs of more games
// first, then by name numbers.
uint64_t placeOfPair(const NameList& names, const Candidate& p, unsigned word) {
  if (word == 1) return uint64_t(p.a) << 32 | p.b;
  const uint64_t games = uint64_t(names.uses(p.a)) + names.uses(p.b);
  return uint64_t(p.rule) << 56 | (~games & ((uint64_t(1) << 56) - 1));
}

// What one thread keeps while it joins the names of candidate groups: its
// refusals remembered, the activity of the other group in a conflict, the
// order of a candidate group's pairs, and the joins it made and the
// refusals it counted. On cache lines of its own: the threads change
// theirs at once.
struct alignas(64) JoinWork {
  // The pairs of two groups come up again and again, most of them refused
  // for the same conflict as long as neither group changes: each root keeps
  // its last refusals, with the version of the other group then.
  struct Refused {
    uint32_t other = kNone;
    uint32_t otherVersion = 0;
    bool ratings = false;
    uint32_t Refusals::*reason = nullptr;
  };
  struct Remembered {
    static constexpr unsigned kCount = 4;
    Refused last[kCount];
    unsigned next = 0;
  };
  std::vector<Remembered> remembered;
  std::vector<Activity> other;
  std::vector<PlacedJoin> joins;
  std::vector<uint32_t> order;  // of the pairs of a candidate group
  Refusals refused;
};

// The groups as they are joined, with the limits every join must keep. The
// groups of one candidate group never meet those of another, so the
// candidate groups are joined on the threads at once, each by one thread:
// a thread reads and writes the entries of its own names alone.
class GroupBuilder {
 public:
  GroupBuilder(const NameList& names, const ActivityTable& activity,
               const std::vector<bool>& preferred)
      : names_(names), activity_(activity), parent_(names.size()), next_(names.size(), kNone),
        tail_(names.size()), preferred_(names.size()), given_(names.size()),
        version_(names.size(), 0), rememberedOf_(names.size(), kNone) {
    for (uint32_t k = 0; k < names.size(); ++k) {
      parent_[k] = tail_[k] = k;
      preferred_[k] = preferred[k] ? 1 : 0;
    }
  }

  uint32_t find(uint32_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }
  /// Joins the groups of `a` and `b` by `rule` where the limits allow it;
  /// `place` is the join's in the order of joins. The pair's evidence is
  /// weighed only when its names are in two groups the limits let meet.
  void tryJoin(JoinWork& work, uint32_t a, uint32_t b, Rule rule, const uint64_t (&place)[2]);
  /// The groups of more than one name, in the order of their lowest.
  void collectGroups(std::vector<std::vector<uint32_t>>& groups);

 private:
  // Why the groups of `ra` and `rb` cannot be one (a member of Refusals),
  // or null: a name of each met the other in a game, their given names do
  // not go together, or (where `ratings` asks) their ratings of a year lie
  // too far apart.
  uint32_t Refusals::*conflict(JoinWork& work, uint32_t ra, uint32_t rb, bool ratings);
  // The given names of the members of the group of `root`, in member order.
  const std::vector<GivenWords>& givenOf(uint32_t root);
  // The conflict found when the groups of `ra` and `rb`, as they are now,
  // were tried last, or null when it is not remembered.
  uint32_t Refusals::*knownConflict(const JoinWork& work, uint32_t ra, uint32_t rb,
                                    bool ratings) const;
  void remember(JoinWork& work, uint32_t ra, uint32_t rb, bool ratings,
                uint32_t Refusals::*reason);

  const NameList& names_;
  const ActivityTable& activity_;
  std::vector<uint32_t> parent_;
  std::vector<uint32_t> next_;  // the members of a group, chained from its root
  std::vector<uint32_t> tail_;
  std::vector<uint32_t> preferred_;  // per root: names of players.dat in the group
  std::vector<std::vector<GivenWords>> given_;  // per root, once needed
  std::vector<uint32_t> version_;       // per root: the joins that changed its group
  // Per root: its refusals in the `remembered` of the thread that joins
  // its candidate group, or kNone.
  std::vector<uint32_t> rememberedOf_;
};

const std::vector<GivenWords>& GroupBuilder::givenOf(uint32_t root) {
  std::vector<GivenWords>& given = given_[root];
  if (given.empty())
    for (uint32_t x = root; x != kNone; x = next_[x])
      given.push_back(givenWords(splitName(names_.text(x)).given));
  return given;
}

uint32_t Refusals::*GroupBuilder::conflict(JoinWork& work, uint32_t ra, uint32_t rb,
                                           bool ratings) {
  const std::vector<GivenWords>& ga = givenOf(ra);
  const std::vector<GivenWords>& gb = givenOf(rb);
  work.other.clear();  // the activity of the members of rb's group, as they are needed
  size_t i = 0;
  for (uint32_t x = ra; x != kNone; x = next_[x], ++i) {
    const Activity ax = activity_.of(x);
    size_t j = 0;
    for (uint32_t y = rb; y != kNone; y = next_[y], ++j) {
      if (!ax.met.empty() && std::binary_search(ax.met.begin(), ax.met.end(), y))
        return &Refusals::met;
      // A bare surname goes with any given names.
      if (ga[i].count && gb[j].count && !compatibleGiven(ga[i], gb[j]))
        return &Refusals::givenNames;
      if (!ratings) continue;
      if (j == work.other.size()) work.other.push_back(activity_.of(y));
      if (ratingsApart(ax, work.other[j])) return &Refusals::evidence;
    }
  }
  return nullptr;
}

uint32_t Refusals::*GroupBuilder::knownConflict(const JoinWork& work, uint32_t ra, uint32_t rb,
                                                bool ratings) const {
  if (rememberedOf_[ra] == kNone) return nullptr;
  for (const JoinWork::Refused& r : work.remembered[rememberedOf_[ra]].last)
    if (r.other == rb && r.otherVersion == version_[rb] && r.ratings == ratings) return r.reason;
  return nullptr;
}

void GroupBuilder::remember(JoinWork& work, uint32_t ra, uint32_t rb, bool ratings,
                            uint32_t Refusals::*reason) {
  if (rememberedOf_[ra] == kNone) {
    rememberedOf_[ra] = uint32_t(work.remembered.size());
    work.remembered.emplace_back();
  }
  JoinWork::Remembered& r = work.remembered[rememberedOf_[ra]];
  r.last[r.next++ % JoinWork::Remembered::kCount] = {rb, version_[rb], ratings, reason};
}

void GroupBuilder::tryJoin(JoinWork& work, uint32_t a, uint32_t b, Rule rule,
                           const uint64_t (&place)[2]) {
  uint32_t ra = find(a), rb = find(b);
  if (ra == rb) return;
  if (preferred_[ra] + preferred_[rb] > 1) {
    ++work.refused.preferred;
    return;
  }
  // Rules 1 and 2 need no evidence: it is shown in the report alone, and
  // weighed only for a join made.
  const bool needsEvidence = rule >= Rule::Folded;
  Evidence evidence;
  if (needsEvidence && !(evidence = weighEvidence(names_, activity_, a, b)).holds()) {
    ++work.refused.evidence;
    return;
  }
  uint32_t Refusals::*reason = knownConflict(work, ra, rb, needsEvidence);
  if (!reason && (reason = conflict(work, ra, rb, needsEvidence)))
    remember(work, ra, rb, needsEvidence, reason);
  if (reason) {
    ++(work.refused.*reason);
    return;
  }
  if (!needsEvidence) evidence = weighEvidence(names_, activity_, a, b);
  if (rb < ra) std::swap(ra, rb);
  // The group of `ra` changes: what it remembers, and what others remember
  // of it, no longer holds.
  ++version_[ra];
  if (rememberedOf_[ra] != kNone) work.remembered[rememberedOf_[ra]] = JoinWork::Remembered();
  givenOf(ra);
  std::vector<GivenWords>& moved = given_[rb];
  given_[ra].insert(given_[ra].end(), moved.begin(), moved.end());
  std::vector<GivenWords>().swap(moved);
  parent_[rb] = ra;
  next_[tail_[ra]] = rb;
  tail_[ra] = tail_[rb];
  preferred_[ra] += preferred_[rb];
  work.joins.push_back({{place[0], place[1]}, Join{a, b, rule, evidence}});
}

void GroupBuilder::collectGroups(std::vector<std::vector<uint32_t>>& groups) {
  for (uint32_t root = 0; root < parent_.size(); ++root) {
    if (parent_[root] != root || next_[root] == kNone) continue;
    std::vector<uint32_t> members;
    for (uint32_t x = root; x != kNone; x = next_[x]) members.push_back(x);
    std::sort(members.begin(), members.end());  // a group holds a handful of names
    groups.push_back(std::move(members));
  }
}

// The candidate groups as the threads join them: each one's pairs and its
// folded surnames with a bare one, in ascending order; the names of every
// folded surname; and the place of the bare joins of each surname among
// all of them.
struct JoinPlan {
  std::vector<uint32_t> pairStart, pairs;  // per candidate group
  std::vector<uint32_t> foldStart, folds;  // per candidate group
  std::vector<uint32_t> nameStart, names;  // per folded surname
  std::vector<uint32_t> bareBefore;        // per folded surname
  std::vector<uint32_t> byWork;            // the candidate groups, most pairs first
};

// Lists `count` items by the group `groupOf(k)` of each (kNone: none): the
// items of group g are [start[g], start[g + 1]) of `items`, ascending.
template <class GroupOf>
void listByGroup(size_t count, GroupOf&& groupOf, uint32_t groups, std::vector<uint32_t>& start,
                 std::vector<uint32_t>& items) {
  start.assign(size_t(groups) + 1, 0);
  for (size_t k = 0; k < count; ++k)
    if (groupOf(k) != kNone) ++start[groupOf(k) + 1];
  for (uint32_t g = 0; g < groups; ++g) start[g + 1] += start[g];
  items.resize(start[groups]);
  std::vector<uint32_t> at(start.begin(), start.end() - 1);
  for (size_t k = 0; k < count; ++k)
    if (groupOf(k) != kNone) items[at[groupOf(k)]++] = uint32_t(k);
}

JoinPlan planJoins(RunContext& context, const Candidates& c) {
  JoinPlan plan;
  const uint32_t n = uint32_t(c.groupOf.size());
  // The candidate groups numbered from 0 in the order of their roots.
  std::vector<uint32_t> numberOf(n, kNone);
  uint32_t groups = 0;
  for (uint32_t name = 0; name < n; ++name)
    if (c.groupOf[name] != kNone && numberOf[c.groupOf[name]] == kNone)
      numberOf[c.groupOf[name]] = groups++;
  auto groupOf = [&](uint32_t name) {
    return c.groupOf[name] == kNone ? kNone : numberOf[c.groupOf[name]];
  };
  listByGroup(c.pairs.size(), [&](size_t k) { return groupOf(c.pairs[k].a); }, groups,
              plan.pairStart, plan.pairs);
  uint32_t folds = 0;
  for (uint32_t f : c.foldClass) folds = std::max(folds, f + 1);
  listByGroup(n, [&](size_t name) { return c.foldClass[name]; }, folds, plan.nameStart,
              plan.names);
  // A folded surname with a bare one has all its names in one candidate group.
  plan.bareBefore.assign(folds, 0);
  std::vector<uint32_t> groupOfFold(folds, kNone);
  for (uint32_t f = 0, bare = 0; f < folds; ++f) {
    plan.bareBefore[f] = bare;
    for (uint32_t k = plan.nameStart[f]; k < plan.nameStart[f + 1]; ++k)
      if (c.bare[plan.names[k]]) {
        ++bare;
        groupOfFold[f] = groupOf(plan.names[k]);
      }
  }
  listByGroup(folds, [&](size_t f) { return groupOfFold[f]; }, groups, plan.foldStart,
              plan.folds);
  // The largest first, so that they do not come last.
  plan.byWork.resize(groups);
  for (uint32_t g = 0; g < groups; ++g) plan.byWork[g] = g;
  auto fill = [&](SortEntry* entries, size_t count, unsigned) {
    for (size_t k = 0; k < count; ++k) {
      const uint32_t g = entries[k].item;
      entries[k].key = UINT32_MAX - (plan.pairStart[g + 1] - plan.pairStart[g]);
    }
  };
  if (!sortStable(context, context.threads(), plan.byWork.data(), groups, 1, fill))
    throw std::bad_alloc();
  return plan;
}

// Rule 5 for folded surname `f`: each bare surname joins the one player
// whose names with given names carry the surname, when there is exactly
// one; its partner is that player's name of the surname with the most
// games. `place`: the place of the first of these joins among all joins.
void joinBareSurnames(const Candidates& c, const NameList& names, const JoinPlan& plan,
                      uint32_t f, uint64_t place, GroupBuilder& groups, JoinWork& work) {
  auto moreGames = [&](uint32_t x, uint32_t y) {
    return names.uses(x) != names.uses(y) ? names.uses(x) > names.uses(y) : x < y;
  };
  std::vector<uint32_t> bare;
  uint32_t player = kNone, partner = kNone;
  bool onePlayer = true;
  for (uint32_t k = plan.nameStart[f]; k < plan.nameStart[f + 1]; ++k) {
    const uint32_t name = plan.names[k];
    if (c.bare[name]) {
      bare.push_back(name);
      continue;
    }
    const uint32_t root = groups.find(name);
    if (player != kNone && root != player) onePlayer = false;
    player = root;
    if (partner == kNone || moreGames(name, partner)) partner = name;
  }
  if (bare.empty() || partner == kNone || !onePlayer) return;
  std::sort(bare.begin(), bare.end(), moreGames);  // the bare spellings of one surname
  for (uint32_t name : bare) {
    const uint64_t placed[2] = {uint64_t(Rule::Bare) << 56, place++};
    groups.tryJoin(work, name, partner, Rule::Bare, placed);
  }
}

}  // namespace

namespace {

// What the joins of one candidate group need besides the builder.
struct JoinInputs {
  const Candidates& candidates;
  const NameList& names;
  const ActivityTable& activity;
  const JoinPlan& plan;
};

// Tries the joins of candidate group `g`: its pairs in their order, then
// its bare surnames.
void joinCandidateGroup(RunContext& context, const JoinInputs& in, uint32_t g,
                        GroupBuilder& groups, JoinWork& work) {
  const std::vector<Candidate>& pairs = in.candidates.pairs;
  std::vector<uint32_t>& order = work.order;
  order.assign(in.plan.pairs.begin() + in.plan.pairStart[g],
               in.plan.pairs.begin() + in.plan.pairStart[g + 1]);
  auto fill = [&](SortEntry* entries, size_t n, unsigned level) {
    for (size_t k = 0; k < n; ++k)
      entries[k].key = placeOfPair(in.names, pairs[entries[k].item], level);
  };
  if (!sortStable(context, 1, order.data(), uint32_t(order.size()), 2, fill))
    throw std::bad_alloc();
  for (size_t at = 0; at < order.size(); ++at) {
    const Candidate& p = pairs[order[at]];
    // A pair listed twice under one rule is tried once.
    if (at > 0 && pairs[order[at - 1]].a == p.a && pairs[order[at - 1]].b == p.b) continue;
    const uint64_t place[2] = {placeOfPair(in.names, p, 0), placeOfPair(in.names, p, 1)};
    groups.tryJoin(work, p.a, p.b, p.rule, place);
  }
  for (uint32_t at = in.plan.foldStart[g]; at < in.plan.foldStart[g + 1]; ++at) {
    const uint32_t f = in.plan.folds[at];
    joinBareSurnames(in.candidates, in.names, in.plan, f, in.plan.bareBefore[f], groups, work);
  }
}

// The joins and refusals of every thread, the joins in their order.
void collectJoins(RunContext& context, std::vector<JoinWork>& work, Grouping& out) {
  std::vector<PlacedJoin> joins;
  size_t made = 0;
  for (const JoinWork& mine : work) made += mine.joins.size();
  joins.reserve(made);
  out.joins.reserve(made);
  for (JoinWork& mine : work) {
    joins.insert(joins.end(), mine.joins.begin(), mine.joins.end());
    for (uint32_t Refusals::*count :
         {&Refusals::met, &Refusals::preferred, &Refusals::givenNames, &Refusals::evidence})
      out.refused.*count += mine.refused.*count;
  }
  std::vector<uint32_t> order(joins.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  auto fill = [&](SortEntry* entries, size_t count, unsigned level) {
    for (size_t k = 0; k < count; ++k) entries[k].key = joins[entries[k].item].place[level];
  };
  if (!sortStable(context, context.threads(), order.data(), uint32_t(order.size()), 2, fill))
    throw std::bad_alloc();
  for (uint32_t k : order) out.joins.push_back(joins[k].join);
}

}  // namespace

Grouping formGroups(RunContext& context, const Candidates& candidates, const NameList& names,
                    const ActivityTable& activity, const std::vector<bool>& preferred) {
  // Each candidate group is joined on one thread, the largest first; the
  // joins of all come together in the order of their pairs.
  const unsigned parts = std::max(1u, context.threads());
  const JoinPlan plan = planJoins(context, candidates);
  const JoinInputs inputs{candidates, names, activity, plan};
  GroupBuilder groups(names, activity, preferred);
  std::vector<JoinWork> work(parts);
  forEachTask(context, parts, plan.byWork.size(), [&](size_t task, unsigned w) {
    joinCandidateGroup(context, inputs, plan.byWork[task], groups, work[w]);
  });
  Grouping out;
  collectJoins(context, work, out);
  groups.collectGroups(out.groups);
  return out;
}

}  // namespace aliases
