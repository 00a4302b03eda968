// The two files ALIASES writes: ALIASES.TXT, the groups for review, and
// NAMESUB.NEW, the substitution lines to append to namesub.dat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collection.h"
#include "function_ref.h"
#include "grouping.h"
#include "run_context.h"
#include "substitution_plan.h"

namespace aliases {

/// What the report's head and summary tell besides the groups.
struct RunFacts {
  std::vector<std::string> databases;  // the games files read
  uint64_t games = 0;                  // games that had names
  uint32_t names = 0;                  // distinct names read
};

/// Takes a report's text a piece at a time, in order.
using TextSink = gamebase::FunctionRef<void(std::string_view piece)>;

/// ALIASES.TXT: per group (in the order of `plans`) the spelling kept and
/// every other spelling with its games, years and rating, the rule and the
/// evidence that joined it, and whether its line is left out and why; then
/// a summary. Handed to `put` in pieces: the groups are formatted on the
/// context's threads while `put` takes the pieces before them.
void putReport(gamebase::RunContext& context, const std::vector<GroupPlan>& plans,
               const Grouping& grouping, const NameList& names, const ActivityTable& activity,
               const RunFacts& facts, const TextSink& put);

/// NAMESUB.NEW: the lines not left out, in the order they were checked.
std::string substitutionText(gamebase::RunContext& context, const std::vector<GroupPlan>& plans,
                             const NameList& names);

/// Counts of the plans: spellings changed, the games they hold, spellings
/// left out.
struct PlanCounts {
  uint32_t changed = 0;
  uint64_t games = 0;
  uint32_t leftOut = 0;
};
PlanCounts countPlans(const std::vector<GroupPlan>& plans, const NameList& names);

}  // namespace aliases
