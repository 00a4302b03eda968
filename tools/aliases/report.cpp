#include "report.h"

#include <algorithm>

#include "name_forms.h"
#include "ordered_handoff.h"
#include "text_appender.h"

namespace aliases {

using namespace gamebase;

namespace {

void appendQuoted(TextAppender& out, std::string_view text) {
  out.character('"').text(text).character('"');
}

void appendGames(TextAppender& out, uint64_t games) {
  out.unsignedNumber(games).text(games == 1 ? " game" : " games");
}

// "12 games, 1985-1990, rating 2735"
void appendFigures(TextAppender& out, const NameList& names, const ActivityTable& activity,
                   uint32_t name) {
  appendGames(out, names.uses(name));
  out.text(", ");
  const unsigned first = names.firstYear(name), last = names.lastYear(name);
  if (first == 0)
    out.text("no year");
  else if (first == last)
    out.unsignedNumber(first);
  else
    out.unsignedNumber(first).character('-').unsignedNumber(last);
  const unsigned rating = activity.of(name).meanRating();
  if (rating == 0)
    out.text(", no rating");
  else
    out.text(", rating ").unsignedNumber(rating);
}

const char* keptBecause(KeptBecause because) {
  switch (because) {
    case KeptBecause::Preferred: return "listed in players.dat";
    case KeptBecause::MostGames: return "most games";
    case KeptBecause::Fuller: return "most games, fuller given name";
    case KeptBecause::ByteOrder: return "most games and given letters, first in byte order";
    case KeptBecause::NextChosen: return "the spellings ranked before it hold a variant as a word";
  }
  return "";
}

void appendRule(TextAppender& out, const Join& join, const NameList& names) {
  out.text("rule ").unsignedNumber(unsigned(join.rule)).text(", ");
  switch (join.rule) {
    case Rule::Case: out.text("the same up to case, blanks and periods"); break;
    case Rule::Given: out.text("the same surname, compatible given names"); break;
    case Rule::Folded: out.text("the same folded surname, compatible given names"); break;
    case Rule::Edits: {
      std::string a, b;
      appendFoldedSurname(splitName(names.text(join.a)).surname, a);
      appendFoldedSurname(splitName(names.text(join.b)).surname, b);
      out.text(withinEdits(a, b, 1) ? "surnames one edit apart" : "surnames two edits apart");
      out.text(", compatible given names");
      break;
    }
    case Rule::Bare: out.text("a bare surname and the one player of that surname"); break;
  }
}

void appendEvidence(TextAppender& out, const Evidence& e) {
  out.text(e.yearsOverlap ? "years overlap" : "years do not overlap or are missing");
  if (e.commonRatedYears == 0) {
    out.text("; no common rated year");
  } else if (e.ratingsAgree()) {
    out.text("; ratings within ").unsignedNumber(unsigned(e.largestGap + 0.5));
    out.text(" in ").unsignedNumber(e.commonRatedYears);
    out.text(e.commonRatedYears == 1 ? " common year" : " common years");
  } else {
    out.text("; ratings ").unsignedNumber(unsigned(e.largestGap + 0.5));
    out.text(" apart in ").unsignedNumber(e.gapYear);
  }
  if (e.sharesOpponent && e.sharesSource)
    out.text("; shares an opponent and a source");
  else if (e.sharesOpponent)
    out.text("; shares an opponent");
  else if (e.sharesSource)
    out.text("; shares a source");
  else
    out.text("; no shared opponent or source found");
  if (!e.sharesOpponent && !e.sharesSource && e.sharingWaived()) {
    out.text(" (not needed: ");
    appendGames(out, e.rarerGames);
    out.character(')');
  }
}

void appendLeftOut(TextAppender& out, const Spelling& s, std::string_view kept) {
  out.text("           left out: ");
  switch (s.leftOut) {
    case LeftOut::No: break;
    case LeftOut::Quote: out.text("namesub.dat cannot hold a double quote in a name"); break;
    case LeftOut::Circular:
      appendQuoted(out, kept);
      out.text(" holds it as a whole word (TIDYNAME drops such a line as circular)");
      break;
    case LeftOut::Damages:
      out.text("its line would change ");
      appendQuoted(out, s.changed);
      out.text(" into ");
      appendQuoted(out, s.into);
      break;
    case LeftOut::Misses:
      out.text("its line would make it ");
      appendQuoted(out, s.into);
      out.text(", not the spelling kept");
      break;
  }
  out.character('\n');
}

}  // namespace

PlanCounts countPlans(const std::vector<GroupPlan>& plans, const NameList& names) {
  PlanCounts counts;
  for (const GroupPlan& plan : plans)
    for (const Spelling& s : plan.variants) {
      if (s.leftOut != LeftOut::No) {
        ++counts.leftOut;
        continue;
      }
      ++counts.changed;
      counts.games += names.uses(s.name);
    }
  return counts;
}

namespace {

void appendGroup(TextAppender& out, uint32_t number, const GroupPlan& plan,
                 const std::vector<uint32_t>& firstJoin, const Grouping& grouping,
                 const NameList& names, const ActivityTable& activity) {
  uint32_t changing = 0;
  for (const Spelling& s : plan.variants) changing += s.leftOut == LeftOut::No;
  const std::string_view kept = names.text(plan.kept);
  out.text("Group ").unsignedNumber(number).text(": ");
  appendQuoted(out, kept);
  out.text(", ").unsignedNumber(changing).text(changing == 1 ? " spelling" : " spellings");
  out.text(" to change, in ");
  appendGames(out, plan.gamesMoved);
  out.text("\n  keep     ");
  appendQuoted(out, kept);
  out.text("  ");
  appendFigures(out, names, activity, plan.kept);
  out.text("; ").text(keptBecause(plan.keptBecause)).character('\n');
  for (const Spelling& s : plan.variants) {
    out.text(s.leftOut == LeftOut::No ? "  change   " : "  leave    ");
    appendQuoted(out, names.text(s.name));
    out.text("  ");
    appendFigures(out, names, activity, s.name);
    const Join& join = grouping.joins[firstJoin[s.name]];
    out.text("\n           ");
    appendRule(out, join, names);
    out.text(", with ");
    appendQuoted(out, names.text(join.a == s.name ? join.b : join.a));
    out.text("\n           evidence: ");
    appendEvidence(out, join.evidence);
    out.character('\n');
    if (s.leftOut != LeftOut::No) appendLeftOut(out, s, kept);
  }
  out.character('\n');
}

}  // namespace

namespace {

// The groups' part of the report, formatted on the threads a few dozen
// groups at a time and handed to `put` in order.
void putGroups(RunContext& context, const std::vector<GroupPlan>& plans, const Grouping& grouping,
               const NameList& names, const ActivityTable& activity, const TextSink& put) {
  std::vector<uint32_t> firstJoin(names.size(), kNone);
  for (uint32_t k = 0; k < grouping.joins.size(); ++k)
    for (uint32_t name : {grouping.joins[k].a, grouping.joins[k].b})
      if (firstJoin[name] == kNone) firstJoin[name] = k;
  constexpr uint32_t kGroupsPerItem = 64;
  HandoffPlan handoff;
  handoff.items = uint32_t((plans.size() + kGroupsPerItem - 1) / kGroupsPerItem);
  handoff.threads = std::max(1u, context.threads());
  handoff.slots = 2 * handoff.threads;
  struct alignas(64) Piece {
    std::string text;
  };
  std::vector<Piece> pieces(handoff.slots);
  handOffInOrder(
      context, handoff,
      [&](uint32_t item, unsigned slot, unsigned) {
        std::string& piece = pieces[slot].text;
        piece.clear();
        TextAppender out(piece);
        const uint32_t end =
            std::min<uint32_t>(uint32_t(plans.size()), (item + 1) * kGroupsPerItem);
        for (uint32_t g = item * kGroupsPerItem; g < end; ++g)
          appendGroup(out, g + 1, plans[g], firstJoin, grouping, names, activity);
      },
      [&](uint32_t, unsigned slot) { put(pieces[slot].text); });
}

}  // namespace

void putReport(RunContext& context, const std::vector<GroupPlan>& plans, const Grouping& grouping,
               const NameList& names, const ActivityTable& activity, const RunFacts& facts,
               const TextSink& put) {
  std::string text;
  TextAppender out(text);
  out.text("ALIASES 1.0: spellings of one player\n\nDatabases:");
  for (const std::string& db : facts.databases) out.character(' ').text(db);
  out.text("\nNames read: ").unsignedNumber(facts.names).text(" distinct, from ");
  appendGames(out, facts.games);
  out.text("\n\n");
  put(text);
  text.clear();
  putGroups(context, plans, grouping, names, activity, put);
  if (plans.empty()) out.text("No group found: nothing to change.\n\n");
  const PlanCounts counts = countPlans(plans, names);
  const Refusals& r = grouping.refused;
  out.text("Summary\n  groups: ").unsignedNumber(plans.size());
  out.text("\n  spellings to change: ").unsignedNumber(counts.changed).text(", in ");
  appendGames(out, counts.games);
  out.text("\n  spellings left out: ").unsignedNumber(counts.leftOut);
  out.text("\n  joins not made: ").unsignedNumber(r.met + r.preferred + r.givenNames + r.evidence);
  out.text(" (names that met in a game ").unsignedNumber(r.met);
  out.text(", two names of players.dat ").unsignedNumber(r.preferred);
  out.text(", incompatible given names ").unsignedNumber(r.givenNames);
  out.text(", evidence missing ").unsignedNumber(r.evidence).text(")\n");
  put(text);
}

std::string substitutionText(RunContext& context, const std::vector<GroupPlan>& plans,
                             const NameList& names) {
  const std::vector<PlannedLine> lines = plannedLines(context, plans, names);
  auto texts = [&](const PlannedLine& line) {
    const GroupPlan& plan = plans[line.group];
    return std::pair(names.text(plan.variants[line.variant].name), names.text(plan.kept));
  };
  size_t bytes = 0;
  for (const PlannedLine& line : lines) {
    const auto [variant, kept] = texts(line);
    bytes += variant.size() + kept.size() + 8;
  }
  std::string text;
  text.reserve(bytes);
  for (const PlannedLine& line : lines) {
    const auto [variant, kept] = texts(line);
    appendSubstitutionLine(text, variant, kept);
  }
  return text;
}

}  // namespace aliases
