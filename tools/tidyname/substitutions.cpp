#include "substitutions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "text_input.h"
#include "hashing.h"
#include "large_array.h"

namespace tidyname {

namespace {

// Lines are read as by a 255-byte fgets buffer: a longer line comes in pieces,
// each counted as a line of its own.
constexpr int kLineBuffer = 255;

}  // namespace

bool isCircular(const Substitution& line) {
  return containsWholeWord(line.toText, line.fromText);
}

LineKind parseSubstitutionLine(const char* line, std::string& fromText, std::string& toText) {
  if (line[0] == ';') return LineKind::Skipped;
  const char* quotes[4];
  int count = 0;
  for (const char* p = line; *p; ++p) {
    if (*p != '"') continue;
    if (count < 4) quotes[count] = p;
    ++count;
  }
  if (count == 0) return LineKind::Skipped;
  if (count != 4) return LineKind::Malformed;
  // The '=' is looked for outside the quoted texts, in front of the first one
  // or between the two; everything else out there is ignored. A line whose
  // only '=' stands inside a text or behind the second text is refused.
  const bool equalsInFront = std::memchr(line, '=', size_t(quotes[0] - line)) != nullptr;
  const bool equalsBetween = std::memchr(quotes[1], '=', size_t(quotes[2] - quotes[1])) != nullptr;
  if (!equalsInFront && !equalsBetween) return LineKind::Malformed;
  fromText.assign(quotes[0] + 1, quotes[1]);
  toText.assign(quotes[2] + 1, quotes[3]);
  return LineKind::Pair;
}

bool loadSubstitutions(const std::string& path, const char* shownName, SubstitutionList& list) {
  gamebase::LineFile lines;
  if (!lines.open(path)) {
    std::fprintf(stderr, "Cannot open file %s!\n", shownName);
    return false;
  }
  FILE* file = lines.stream();
  char line[kLineBuffer];
  int lineNumber = 0;
  bool ok = true;
  try {
    Substitution entry;
    while (gamebase::readLine(file, line, kLineBuffer)) {
      ++lineNumber;
      switch (parseSubstitutionLine(line, entry.fromText, entry.toText)) {
        case LineKind::Skipped:
          continue;
        case LineKind::Malformed:
          std::fprintf(stderr, "Error line %d\n", lineNumber);
          continue;
        case LineKind::Pair:
          break;
      }
      if (isCircular(entry)) {
        std::fprintf(stderr, "\nCircular substitution found in %s line %d\n", shownName,
                     lineNumber);
        std::fprintf(stderr, "\"%s\" is a substring of \"%s\"\n", entry.fromText.c_str(),
                     entry.toText.c_str());
        continue;
      }
      list.push_back(entry);
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Out of memory!\n");
    ok = false;
  }
  return ok;
}

bool readPreferredNames(const std::string& path, gamebase::StringTable& names, int& lines) {
  lines = -1;
  gamebase::LineFile preferred;
  if (!preferred.open(path)) return true;
  lines = 0;
  FILE* file = preferred.stream();
  char line[kLineBuffer];
  static const uint16_t kPresent = 1;
  while (gamebase::readLine(file, line, kLineBuffer)) {
    ++lines;
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = 0;
    if (names.find(line)) continue;
    char* key = new (std::nothrow) char[length + 1];
    if (key) std::memcpy(key, line, length + 1);
    if (!key || !names.insert(key, &kPresent)) {
      delete[] key;
      std::fprintf(stderr, "Out of memory!\n");
      return false;
    }
  }
  return true;
}

bool loadPreferredNames(const std::string& path, gamebase::StringTable& names) {
  int lines = 0;
  if (!readPreferredNames(path, names, lines)) return false;
  if (lines >= 0) {
    std::printf("%d preferred names loaded\n", lines);
    std::fflush(stdout);  // keeps its place among the messages when both go to one log
  }
  return true;
}

namespace {

// Pieces are up to four bytes of a text, packed into a number as they follow
// each other. Texts hold no zero byte, so pieces of different lengths never
// pack to the same number.
constexpr unsigned kMaxPiece = 4;
constexpr uint32_t kPieceMask[kMaxPiece + 1] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

// The piece scattered over 64 bits by a multiplication, of which the top
// `bits` (1 to 63) are kept: its place in a table of 2^bits places.
size_t spreadPiece(uint32_t piece, unsigned bits) { return gamebase::spread(piece, bits); }

uint32_t packPiece(std::string_view text, size_t pos, unsigned size) {
  uint32_t piece = 0;
  for (unsigned k = 0; k < size; ++k) piece = piece << 8 | uint8_t(text[pos + k]);
  return piece;
}

// Calls `use` with every piece of `size` bytes of `text`.
template <typename Use>
void forEachPiece(std::string_view text, unsigned size, Use use) {
  for (size_t pos = 0; pos + size <= text.size(); ++pos) use(packPiece(text, pos, size));
}

}  // namespace

const SubstitutionList SubstitutionIndex::kNoLines;

size_t SubstitutionIndex::bucketOf(uint32_t piece) const {
  return spreadPiece(piece, bucketBits_);
}

namespace {

// Counts, for a set of pieces, how many texts hold each: an open-addressing
// table, each slot remembering the last text that counted it so that a piece
// standing twice in one text counts once. Keys are never 0: texts hold no
// zero byte.
class PieceCounter {
 public:
  // The table is the block `reuse` keeps when there is one large enough
  // (see gamebase::MemoryReuse), else it comes from the heap.
  PieceCounter(size_t pieces, gamebase::MemoryReuse* reuse) {
    size_t slots = 16;
    while (slots < 2 * pieces) slots *= 2;
    mask_ = slots - 1;
    if (reuse && reuse->keeps(slots * sizeof(Slot)) && room_.allocateUninitialized(slots, reuse)) {
      slots_ = room_.data();
      std::fill(slots_, slots_ + slots, Slot{});
    } else {
      heap_.assign(slots, Slot{});
      slots_ = heap_.data();
    }
  }
  // Makes `piece` one of the pieces counted.
  void want(uint32_t piece) { slots_[place(piece)].key = piece; }
  // Text number `text` (never 0) holds `piece`.
  void holds(uint32_t piece, uint32_t text) {
    Slot& slot = slots_[place(piece)];
    if (slot.key != piece || slot.lastText == text) return;
    slot.lastText = text;
    ++slot.texts;
  }
  uint32_t texts(uint32_t piece) const { return slots_[place(piece)].texts; }

 private:
  struct Slot {
    uint32_t key = 0;
    uint32_t lastText = 0;
    uint32_t texts = 0;
  };
  // The slot of `piece`, or the empty one where it would go.
  size_t place(uint32_t piece) const {
    size_t at = spreadPiece(piece, 24) & mask_;
    while (slots_[at].key != 0 && slots_[at].key != piece) at = (at + 1) & mask_;
    return at;
  }
  gamebase::LargeArray<Slot> room_;
  std::vector<Slot> heap_;
  Slot* slots_ = nullptr;
  size_t mask_ = 0;
};

// The length of the piece a non-empty fromText is filed under.
unsigned filingSize(const std::string& from) {
  return unsigned(std::min<size_t>(from.size(), kMaxPiece));
}

// Counts, for every piece a line could be filed under, how many texts of
// the list (patterns and replacements) hold it.
void countPieces(const SubstitutionList& list, PieceCounter& counter) {
  uint8_t sizes = 0;  // bit q-1 set: some line is filed under q bytes
  for (const Substitution& s : list) {
    if (s.fromText.empty()) continue;
    forEachPiece(s.fromText, filingSize(s.fromText), [&](uint32_t piece) { counter.want(piece); });
    sizes |= uint8_t(1u << (filingSize(s.fromText) - 1));
  }
  uint32_t textNumber = 0;
  for (const Substitution& s : list)
    for (const std::string* text : {&s.fromText, &s.toText}) {
      ++textNumber;
      for (unsigned size = 1; size <= kMaxPiece; ++size)
        if (sizes & (1u << (size - 1)))
          forEachPiece(*text, size, [&](uint32_t piece) { counter.holds(piece, textNumber); });
    }
}

// The piece each line is filed under (0 for an empty fromText): the piece
// of its fromText, of four bytes or of the whole text when shorter, that
// the fewest texts of the list hold; the first such piece when several tie.
std::vector<uint32_t> filingPieces(const SubstitutionList& list, gamebase::MemoryReuse* reuse) {
  size_t candidatePieces = 0;
  for (const Substitution& s : list)
    if (!s.fromText.empty()) candidatePieces += s.fromText.size() - filingSize(s.fromText) + 1;
  PieceCounter counter(candidatePieces, reuse);
  countPieces(list, counter);
  std::vector<uint32_t> pieceOf(list.size());
  for (uint32_t line = 0; line < list.size(); ++line) {
    const std::string& from = list[line].fromText;
    if (from.empty()) continue;
    uint32_t bestTexts = UINT32_MAX;
    forEachPiece(from, filingSize(from), [&](uint32_t piece) {
      const uint32_t texts = counter.texts(piece);
      if (texts < bestTexts) {
        pieceOf[line] = piece;
        bestTexts = texts;
      }
    });
  }
  return pieceOf;
}

}  // namespace

SubstitutionIndex::SubstitutionIndex(const SubstitutionList& list, Texts texts,
                                     gamebase::MemoryReuse* reuse)
    : list_(&list) {
  const std::vector<uint32_t> pieceOf = filingPieces(list, reuse);
  for (uint32_t line = 0; line < list.size(); ++line) {
    const std::string& from = list[line].fromText;
    if (from.empty()) everyText_.push_back(line);
    else pieceLengths_ |= uint8_t(1u << (filingSize(from) - 1));
  }
  if (pieceLengths_) fileLines(pieceOf, texts);
}

void SubstitutionIndex::fileLines(const std::vector<uint32_t>& pieceOf, Texts texts) {
  const SubstitutionList& list = *list_;
  // About 64 buckets per line keeps a text's false hits rare while the bit
  // per bucket stays small enough to remain in the cache; for few texts,
  // 8 keep them few enough.
  const size_t perLine = texts == Texts::Many ? 64 : 8;
  unsigned bits = 8;
  while (bits < 20 && (size_t(1) << bits) < perLine * list.size()) ++bits;
  bucketBits_ = bits;
  const size_t buckets = size_t(1) << bits;
  occupied_.assign((buckets + 63) / 64, 0);
  shortPieceEndings_.assign(65536 / 64, 0);
  auto markEnding = [&](uint32_t pair) {
    shortPieceEndings_[pair / 64] |= uint64_t(1) << (pair % 64);
  };
  bucketStart_.assign(buckets + 1, 0);
  fileLines_.resize(list.size() - everyText_.size());
  for (uint32_t line = 0; line < list.size(); ++line)
    if (!list[line].fromText.empty()) ++bucketStart_[bucketOf(pieceOf[line]) + 1];
  for (size_t b = 0; b < buckets; ++b) bucketStart_[b + 1] += bucketStart_[b];
  std::vector<uint32_t> next(bucketStart_.begin(), bucketStart_.end() - 1);
  for (uint32_t line = 0; line < list.size(); ++line) {
    if (list[line].fromText.empty()) continue;
    const size_t b = bucketOf(pieceOf[line]);
    fileLines_[next[b]++] = line;  // ascending line order within a bucket
    occupied_[b / 64] |= uint64_t(1) << (b % 64);
    const size_t size = list[line].fromText.size();
    if (size == 1)
      for (uint32_t before = 0; before < 256; ++before) markEnding(before << 8 | pieceOf[line]);
    else if (size < kMaxPiece)
      markEnding(pieceOf[line] & 0xFFFF);
  }
}

void SubstitutionIndex::leaveOut(uint32_t line) {
  if (leftOut_.empty()) leftOut_.assign(list_->size(), 0);
  leftOut_[line] = 1;
}

size_t SubstitutionIndex::candidates(const Text& text, uint32_t first, uint32_t* lines,
                                     size_t room) const {
  size_t count = 0;
  auto add = [&](uint32_t line) {
    if (line < first || leftOut(line)) return;
    if (count < room) lines[count] = line;
    ++count;
  };
  for (uint32_t line : everyText_) add(line);
  if (pieceLengths_) {
    uint32_t ending = 0;  // the last four bytes read
    auto look = [&](uint32_t piece) {
      const size_t b = bucketOf(piece);
      if (!(occupied_[b / 64] >> (b % 64) & 1)) return;
      for (uint32_t k = bucketStart_[b]; k < bucketStart_[b + 1]; ++k) add(fileLines_[k]);
    };
    const bool fourBytes = pieceLengths_ & (1u << (kMaxPiece - 1));
    for (unsigned pos = 0; pos < text.length; ++pos) {
      ending = ending << 8 | uint8_t(text.bytes[pos]);
      if (fourBytes && pos + 1 >= kMaxPiece) look(ending);
      const uint32_t pair = ending & 0xFFFF;
      if (!(shortPieceEndings_[pair / 64] >> (pair % 64) & 1)) continue;
      for (unsigned size = 1; size < kMaxPiece && size <= pos + 1; ++size)
        if (pieceLengths_ & (1u << (size - 1))) look(ending & kPieceMask[size]);
    }
  }
  if (count > room) return count;
  // A line comes up once for every place its piece (or a piece sharing its
  // bucket) stands in the text.
  std::sort(lines, lines + count);
  return size_t(std::unique(lines, lines + count) - lines);
}

namespace {

// Applies one line; true when it replaced anything, which may open the way
// for lines that could not match before.
bool applyLine(Text& text, const Substitution& s, uint32_t* useCount, std::string* messages) {
  if (!useCount) return replaceWholeWord(text, s.fromText, s.toText, messages) > 0;
  const Text before = text;
  if (replaceWholeWord(text, s.fromText, s.toText, messages) == 0) return false;
  if (text.view() != before.view()) ++*useCount;
  return true;
}

}  // namespace

void applySubstitutions(Text& text, const SubstitutionIndex& index, uint32_t* useCounts,
                        std::string* messages) {
  const SubstitutionList& list = index.list();
  constexpr size_t kRoom = 128;
  uint32_t lines[kRoom];
  uint32_t first = 0;  // lines before it have had their turn
  while (first < list.size()) {
    // The candidates are found for the text as it stands; once a line has
    // changed it, the lines behind that one are looked for again.
    const size_t found = index.candidates(text, first, lines, kRoom);
    const bool everyLine = found > kRoom;
    const size_t count = everyLine ? list.size() - first : found;
    bool changed = false;
    for (size_t k = 0; k < count && !changed; ++k) {
      const uint32_t line = everyLine ? first + uint32_t(k) : lines[k];
      if (everyLine && index.leftOut(line)) continue;
      changed = applyLine(text, list[line], useCounts ? &useCounts[line] : nullptr, messages);
      if (changed) first = line + 1;
    }
    if (!changed) return;
  }
}

bool writeUseCounts(const std::string& path, const SubstitutionList& names,
                    const SubstitutionList& places) {
  FILE* file = gamebase::openSideFile(path, "w");
  if (!file) return true;
  for (const SubstitutionList* list : {&names, &places})
    for (const Substitution& s : *list)
      std::fprintf(file, "%lu,  \"%s\",\"%s\"\n", static_cast<unsigned long>(s.useCount),
                   s.fromText.c_str(), s.toText.c_str());
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    std::fprintf(stderr, "Cannot write output file %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace tidyname
