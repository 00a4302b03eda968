// The groups of names that are probably one player. Candidate pairs come
// from blocking keys (the name up to case, blanks and periods; the folded
// surname with the given names' initial; surnames a deletion or two apart),
// never from comparing every name with every other; the pairs are joined
// rule by rule, each join only while the evidence and the limits of a
// group allow it.
#pragma once

#include <cstdint>
#include <vector>

#include "collection.h"
#include "run_context.h"

namespace aliases {

enum class Rule : uint8_t {
  Case = 1,    // the same name up to letter case, blanks and periods
  Given = 2,   // the same surname, compatible given names
  Folded = 3,  // surnames equal once folded, compatible given names
  Edits = 4,   // folded surnames one or two edits apart, compatible given names
  Bare = 5,    // a bare surname and the one player of that surname
};

struct Candidate {
  uint32_t a;  // the lower name number
  uint32_t b;
  Rule rule;
};

/// What the grouping needs of the names alone, before the games are read
/// again.
struct Candidates {
  /// The pairs of rules 1 to 4, in no order of note: formGroups tries them
  /// rule by rule, the pairs with more games first, then by name numbers.
  std::vector<Candidate> pairs;
  /// Per name: its class of names equal up to case, blanks and periods.
  std::vector<uint32_t> caseClass;
  /// Per name: its class of folded surnames, and whether it is bare.
  std::vector<uint32_t> foldClass;
  std::vector<bool> bare;
  /// Per name: the candidate group (the pairs above and every bare surname
  /// linked to every name of its folded surname), kNone outside one.
  std::vector<uint32_t> groupOf;
};

/// Finds the candidates among `names` (numbered; `uses` are their games).
Candidates findCandidates(gamebase::RunContext& context, const NameList& names);

/// What the games of two names say about whether they are one player.
struct Evidence {
  bool yearsOverlap = false;  // both have years, and their spans overlap or touch
  unsigned commonRatedYears = 0;
  double largestGap = 0;      // of the yearly mean ratings, over the common years
  uint16_t gapYear = 0;
  bool sharesOpponent = false;
  bool sharesSource = false;
  uint32_t rarerGames = 0;

  static constexpr double kMostGap = 150;
  static constexpr uint32_t kFewGames = 3;
  bool ratingsAgree() const { return largestGap <= kMostGap; }
  bool sharingWaived() const { return rarerGames <= kFewGames; }
  /// What rules 3 to 5 need.
  bool holds() const {
    return yearsOverlap && ratingsAgree() && (sharesOpponent || sharesSource || sharingWaived());
  }
};
/// The evidence of names `a` and `b`: their years from `names`, the rest
/// from the samples of `activity`.
Evidence weighEvidence(const NameList& names, const ActivityTable& activity, uint32_t a,
                       uint32_t b);

/// The largest gap between the yearly mean ratings of two names, over the
/// years both have ratings in (0 when there is none), and that year.
double largestRatingGap(const Activity& a, const Activity& b, unsigned* commonYears,
                        uint16_t* year);

/// Whether the yearly mean ratings of two names lie more than
/// Evidence::kMostGap apart in a year both have ratings in.
bool ratingsApart(const Activity& a, const Activity& b);

struct Join {
  uint32_t a;
  uint32_t b;
  Rule rule;
  Evidence evidence;
};

/// Joins tried and not made, by the first reason found.
struct Refusals {
  uint32_t met = 0;          // two names of the groups met in a game
  uint32_t preferred = 0;    // the groups hold two names of players.dat
  uint32_t givenNames = 0;   // two names of the groups have incompatible given names
  uint32_t evidence = 0;     // rules 3 to 5 without the evidence (between the two
                             // names, or in the ratings of any two names of the groups)
};

struct Grouping {
  /// Each group's names in ascending order; groups in the order of their
  /// lowest name.
  std::vector<std::vector<uint32_t>> groups;
  std::vector<Join> joins;  // in the order made
  Refusals refused;
};

/// Joins the candidates, rule 5 last. `preferred` flags the names listed in
/// players.dat. The evidence of the pairs is weighed, and the candidate
/// groups are joined, on the context's threads.
Grouping formGroups(gamebase::RunContext& context, const Candidates& candidates,
                    const NameList& names, const ActivityTable& activity,
                    const std::vector<bool>& preferred);

}  // namespace aliases
