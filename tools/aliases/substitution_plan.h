// From groups to substitution lines: the spelling each group keeps, the
// line "variant" = "kept" for each other spelling, and the check that the
// lines, applied by TIDYNAME's own substitution code after the user's
// namesub.dat, change exactly the spellings they list into the kept ones
// and no other name read. A line that fails is left out, with its reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "collection.h"
#include "grouping.h"
#include "run_context.h"
#include "substitutions.h"

namespace aliases {

enum class KeptBecause : uint8_t {
  Preferred,   // listed in players.dat
  MostGames,
  Fuller,      // as many games as the next, the fuller given name
  ByteOrder,   // as many games and given letters as the next, first in byte order
  NextChosen,  // the spellings ranked before it hold a variant as a whole word
};

enum class LeftOut : uint8_t {
  No,
  Quote,     // the variant or the kept spelling holds a double quote
  Circular,  // the kept spelling holds the variant as a whole word
  Damages,   // the line would change another name
  Misses,    // the line would not make the variant the kept spelling
};

struct Spelling {
  uint32_t name;
  LeftOut leftOut = LeftOut::No;
  // For Damages and Misses: the name changed and what it would become.
  std::string changed;
  std::string into;
};

struct GroupPlan {
  uint32_t kept;
  KeptBecause keptBecause;
  std::vector<Spelling> variants;  // by games, then byte order
  uint64_t gamesMoved = 0;         // of the variants not left out
};

/// The spelling a group keeps: the one listed in players.dat, else the one
/// with the most games, the fuller given name, the first in byte order;
/// never a spelling that holds a variant as a whole word while another can
/// be kept, nor a bare surname while the group has given names.
uint32_t chooseKept(const std::vector<uint32_t>& members, const NameList& names,
                    const std::vector<bool>& preferred, KeptBecause& because);

/// The plans of every group, their lines not yet checked: a variant or kept
/// spelling with a double quote, and a variant the kept spelling holds as a
/// whole word, are left out. Made on the context's threads.
std::vector<GroupPlan> planGroups(gamebase::RunContext& context, const Grouping& grouping,
                                  const NameList& names, const std::vector<bool>& preferred);

/// One substitution line of a plan, in the order NAMESUB.NEW holds them:
/// the longer variants first (so that no shorter one is found inside them
/// first), then in byte order.
struct PlannedLine {
  uint32_t group;
  uint32_t variant;  // index into the group's variants
};
std::vector<PlannedLine> plannedLines(gamebase::RunContext& context,
                                      const std::vector<GroupPlan>& plans,
                                      const NameList& names);

/// The line of NAMESUB.NEW that changes `variant` into `kept`.
std::string substitutionLine(std::string_view variant, std::string_view kept);

/// The same line appended to `out`; it takes variant.size() + kept.size() + 8
/// bytes.
void appendSubstitutionLine(std::string& out, std::string_view variant, std::string_view kept);

/// Applies the lines not left out, after `userLines`, to every name read,
/// through TIDYNAME's substitution code, and leaves out every line that
/// changes a name it does not list, or does not change its variant into
/// the kept spelling, until every line does what it means. A name that the
/// user's lines change into a variant may go on to its kept spelling.
void checkLines(gamebase::RunContext& context, const NameList& names,
                const tidyname::SubstitutionList& userLines, std::vector<GroupPlan>& plans);

/// Orders the groups by the games they move, most first, then by the byte
/// order of the kept spelling, after the games moved are counted.
void orderPlans(gamebase::RunContext& context, const NameList& names,
                std::vector<GroupPlan>& plans);

}  // namespace aliases
