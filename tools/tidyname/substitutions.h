// The user's own knowledge: the name and place substitution lists, the table
// of preferred player names, and the report of how often each substitution
// was used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "large_array.h"
#include "string_table.h"
#include "text_edit.h"

namespace tidyname {

/// One line of a substitution file: `fromText` is replaced by `toText`
/// wherever it stands as a whole word.
struct Substitution {
  std::string fromText;
  std::string toText;
  uint32_t useCount = 0;  // texts this substitution changed (practice mode)
};
using SubstitutionList = std::vector<Substitution>;

/// What reading one line of a substitution file gave.
enum class LineKind {
  Skipped,   // a comment, or a line without double quotes
  Malformed, // not four quotes, or no '=' in front of the texts or between them
  Pair,      // fromText and toText were read
};
/// Reads `line` (as read from the file, line end included or not).
LineKind parseSubstitutionLine(const char* line, std::string& fromText, std::string& toText);

/// True when TIDYNAME leaves the line out of its list as circular: its
/// replacement holds its own pattern as a whole word, so that the pattern
/// would be replaced again inside the replacement until the text ran out of
/// room.
bool isCircular(const Substitution& line);

/// Reads the substitution file at `path` into `list`, in file order, after
/// checking each line (messages name the file as `shownName`, e.g.
/// "NAMESUB.DAT"). Returns false, after a message, when the file cannot be
/// opened or memory runs out; the run then ends with status 1.
bool loadSubstitutions(const std::string& path, const char* shownName, SubstitutionList& list);

/// Reads one preferred name per line of the file at `path` into `names` and
/// prints the count of lines to standard output. A missing file loads nothing
/// and says nothing. Returns false, after a message, when memory runs out.
bool loadPreferredNames(const std::string& path, gamebase::StringTable& names);

/// Reads the preferred names as loadPreferredNames does, into `names`, and
/// their count of lines into `lines` (-1 when the file is missing), printing
/// nothing but the message when memory runs out (then returns false).
bool readPreferredNames(const std::string& path, gamebase::StringTable& names, int& lines);

/// A substitution list made ready for applying to many texts: besides the
/// lines, in list order, it keeps an index from short pieces of text (one to
/// four bytes) to the lines whose fromText holds that piece. Every line is
/// filed under one piece of its fromText, the one that the texts of the whole
/// list hold least often (pieces that stand in replacements are likely to
/// stand in the games too). A line can only change a text that holds its
/// whole fromText, so a text is tried only against the lines filed under the
/// pieces it holds; lines with an empty fromText are tried on every text.
/// Built once; read-only afterwards (but for leaveOut), so one index can
/// serve several threads.
/// A fast path kept because it takes most of TIDYNAME's time away with long
/// lists (see bench/notes.md); substitutions_fuzz compares it with trying
/// every line in turn.
class SubstitutionIndex {
 public:
  /// How many texts the index serves. For a few (a list checked once or
  /// twice against as many names as it has lines) a smaller table of
  /// buckets builds faster than its extra false hits cost.
  enum class Texts { Many, Few };

  SubstitutionIndex() = default;
  /// Indexes `list`, which must outlive the index and stay as it is. With
  /// `reuse`, the room the building works in comes through it (a stage's
  /// memory whose pages are in place) and goes back to it.
  explicit SubstitutionIndex(const SubstitutionList& list, Texts texts = Texts::Many,
                             gamebase::MemoryReuse* reuse = nullptr);

  const SubstitutionList& list() const { return *list_; }
  size_t size() const { return list_->size(); }

  /// The numbers of the lines from `first` on that may change `text`, in
  /// ascending order, written to `lines` (room for `room` numbers). Returns
  /// their count, or more than `room` when they did not all fit: the caller
  /// then has to try every line from `first` on.
  size_t candidates(const Text& text, uint32_t first, uint32_t* lines, size_t room) const;

  /// Takes `line` out of the list as the index applies it: candidates and
  /// applySubstitutions pass over it from then on, as if the list did not
  /// hold it. For a list tried again and again with fewer lines, without an
  /// index built anew each time; not while another thread uses the index.
  void leaveOut(uint32_t line);
  bool leftOut(uint32_t line) const { return !leftOut_.empty() && leftOut_[line]; }

 private:
  size_t bucketOf(uint32_t piece) const;
  // Files every line with a fromText under its piece (`pieceOf`, by line).
  void fileLines(const std::vector<uint32_t>& pieceOf, Texts texts);

  static const SubstitutionList kNoLines;

  const SubstitutionList* list_ = &kNoLines;
  std::vector<uint32_t> everyText_;     // lines with an empty fromText
  uint8_t pieceLengths_ = 0;            // bit q-1 set: some line is filed under q bytes
  unsigned bucketBits_ = 0;             // of a bucket number
  // One bit for each pair of bytes that ends a piece of one to three bytes
  // some line is filed under (for a one-byte piece: every pair that ends in
  // it); a place in a text whose last two bytes have no bit set ends no such
  // piece. Most lines are filed under four bytes, looked up at every place.
  std::vector<uint64_t> shortPieceEndings_;
  std::vector<uint64_t> occupied_;      // one bit per bucket that files a line
  std::vector<uint32_t> bucketStart_;   // bucket b files fileLines_[start[b], start[b+1])
  std::vector<uint32_t> fileLines_;
  std::vector<uint8_t> leftOut_;        // per line once one is left out; empty before
};

/// Applies every substitution of `index` to `text`, in list order, exactly as
/// trying each line in turn would; the lines that cannot match are skipped
/// without a search. With `useCounts` (one counter per line, list order) each
/// line that changed the text has its counter raised; null counts nothing.
/// A replacement that would outgrow kReplaceLimit is refused with a message
/// to `messages` (see printRuleMessage; null: standard error).
void applySubstitutions(Text& text, const SubstitutionIndex& index, uint32_t* useCounts,
                        std::string* messages = nullptr);

/// Writes the use counts of the name substitutions, then of the place
/// substitutions, to the file at `path`. A file that cannot be created is
/// silently left out; returns false, after a message, when writing it failed.
bool writeUseCounts(const std::string& path, const SubstitutionList& names,
                    const SubstitutionList& places);

}  // namespace tidyname
