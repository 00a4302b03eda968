#include "substitution_plan.h"

#include <algorithm>
#include <new>

#include "name_forms.h"
#include "parallel_for.h"
#include "stable_sort.h"
#include "text_edit.h"

namespace aliases {

using namespace gamebase;

namespace {

bool holdsQuote(std::string_view text) { return text.find('"') != std::string_view::npos; }

struct Rank {
  bool preferred;
  uint32_t games;
  unsigned givenLetters;
  uint32_t name;  // names are numbered in byte order
};

Rank rankOf(uint32_t name, const NameList& names, const std::vector<bool>& preferred) {
  return {bool(preferred[name]), names.uses(name),
          givenWords(splitName(names.text(name)).given).letterCount(), name};
}

bool ranksBefore(const Rank& x, const Rank& y) {
  if (x.preferred != y.preferred) return x.preferred;
  if (x.games != y.games) return x.games > y.games;
  if (x.givenLetters != y.givenLetters) return x.givenLetters > y.givenLetters;
  return x.name < y.name;
}

// Whether `kept` may be kept: it holds no double quote and no other
// spelling of the group as a whole word.
bool keepable(uint32_t kept, const std::vector<uint32_t>& members, const NameList& names) {
  if (holdsQuote(names.text(kept))) return false;
  for (uint32_t other : members)
    if (other != kept && tidyname::containsWholeWord(names.text(kept), names.text(other)))
      return false;
  return true;
}

}  // namespace

uint32_t chooseKept(const std::vector<uint32_t>& members, const NameList& names,
                    const std::vector<bool>& preferred, KeptBecause& because) {
  std::vector<Rank> ranks;
  for (uint32_t name : members) ranks.push_back(rankOf(name, names, preferred));
  std::sort(ranks.begin(), ranks.end(), ranksBefore);  // the names of one group
  if (ranks[0].preferred) {
    because = KeptBecause::Preferred;
    return ranks[0].name;
  }
  // A bare surname is kept only where every spelling is one.
  const bool givenNames =
      std::any_of(ranks.begin(), ranks.end(), [](const Rank& r) { return r.givenLetters > 0; });
  size_t first = ranks.size();
  for (size_t k = 0; k < ranks.size(); ++k) {
    if (givenNames && ranks[k].givenLetters == 0) continue;
    if (first == ranks.size()) first = k;
    if (!keepable(ranks[k].name, members, names)) continue;
    if (k != first) {
      because = KeptBecause::NextChosen;
      return ranks[k].name;
    }
    break;
  }
  const Rank& kept = ranks[first];
  const Rank& next = ranks[first == 0 ? 1 : 0];
  because = kept.games != next.games               ? KeptBecause::MostGames
            : kept.givenLetters != next.givenLetters ? KeptBecause::Fuller
                                                     : KeptBecause::ByteOrder;
  return kept.name;
}

namespace {

GroupPlan planOf(const std::vector<uint32_t>& members, const NameList& names,
                 const std::vector<bool>& preferred) {
  GroupPlan plan;
  plan.kept = chooseKept(members, names, preferred, plan.keptBecause);
  const std::string_view kept = names.text(plan.kept);
  for (uint32_t name : members) {
    if (name == plan.kept) continue;
    Spelling spelling;
    spelling.name = name;
    const std::string_view variant = names.text(name);
    if (holdsQuote(variant) || holdsQuote(kept))
      spelling.leftOut = LeftOut::Quote;
    else if (tidyname::isCircular(tidyname::Substitution{std::string(variant), std::string(kept)}))
      spelling.leftOut = LeftOut::Circular;
    plan.variants.push_back(std::move(spelling));
  }
  std::sort(plan.variants.begin(), plan.variants.end(),  // the names of one group
            [&](const Spelling& x, const Spelling& y) {
              const uint32_t gx = names.uses(x.name), gy = names.uses(y.name);
              return gx != gy ? gx > gy : x.name < y.name;
            });
  return plan;
}

}  // namespace

std::vector<GroupPlan> planGroups(RunContext& context, const Grouping& grouping,
                                  const NameList& names, const std::vector<bool>& preferred) {
  const size_t count = grouping.groups.size();
  std::vector<GroupPlan> plans(count);
  const unsigned parts = std::max(1u, context.threads());
  forEachPart(context, parts, [&](unsigned part) {
    for (size_t g = count * part / parts; g < count * (part + 1) / parts; ++g)
      plans[g] = planOf(grouping.groups[g], names, preferred);
  });
  return plans;
}

std::vector<PlannedLine> plannedLines(RunContext& context, const std::vector<GroupPlan>& plans,
                                      const NameList& names) {
  std::vector<PlannedLine> lines;
  for (uint32_t g = 0; g < plans.size(); ++g)
    for (uint32_t v = 0; v < plans[g].variants.size(); ++v)
      if (plans[g].variants[v].leftOut == LeftOut::No) lines.push_back({g, v});
  std::vector<uint32_t> order(lines.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  auto variantOf = [&](uint32_t k) {
    return plans[lines[k].group].variants[lines[k].variant].name;
  };
  auto fill = [&](SortEntry* entries, size_t n, unsigned) {
    for (size_t k = 0; k < n; ++k) {
      const uint32_t name = variantOf(entries[k].item);
      entries[k].key = uint64_t(255 - names.text(name).size()) << 32 | name;
    }
  };
  if (!sortStable(context, context.threads(), order.data(), uint32_t(order.size()), 1, fill))
    throw std::bad_alloc();
  std::vector<PlannedLine> sorted;
  for (uint32_t k : order) sorted.push_back(lines[k]);
  return sorted;
}

void appendSubstitutionLine(std::string& out, std::string_view variant, std::string_view kept) {
  out.append("\"").append(variant).append("\" = \"").append(kept).append("\"\n");
}

std::string substitutionLine(std::string_view variant, std::string_view kept) {
  std::string line;
  appendSubstitutionLine(line, variant, kept);
  return line;
}

namespace {

// The list the check applies: the user's lines, then the planned ones not
// left out as they are planned, with where each planned one comes from.
struct CheckedList {
  tidyname::SubstitutionList lines;
  std::vector<PlannedLine> planned;  // of lines[userLines ..]
  size_t userLines = 0;
};

CheckedList listToCheck(RunContext& context, const NameList& names,
                        const tidyname::SubstitutionList& userLines,
                        std::vector<GroupPlan>& plans) {
  const std::vector<PlannedLine> planned = plannedLines(context, plans, names);
  // Each line as TIDYNAME reads it from the file, read on the threads.
  std::vector<tidyname::Substitution> read(planned.size());
  std::vector<LeftOut> verdict(planned.size(), LeftOut::No);
  const unsigned parts = std::max(1u, context.threads());
  forEachPart(context, parts, [&](unsigned part) {
    for (size_t k = planned.size() * part / parts; k < planned.size() * (part + 1) / parts; ++k) {
      const GroupPlan& plan = plans[planned[k].group];
      const std::string_view variant = names.text(plan.variants[planned[k].variant].name);
      const std::string text = substitutionLine(variant, names.text(plan.kept));
      if (tidyname::parseSubstitutionLine(text.c_str(), read[k].fromText, read[k].toText) !=
              tidyname::LineKind::Pair ||
          read[k].fromText != variant)
        verdict[k] = LeftOut::Quote;
      else if (tidyname::isCircular(read[k]))
        verdict[k] = LeftOut::Circular;
    }
  });
  CheckedList list;
  list.lines.reserve(userLines.size() + planned.size());
  list.lines = userLines;
  list.userLines = userLines.size();
  list.planned.reserve(planned.size());
  for (size_t k = 0; k < planned.size(); ++k) {
    if (verdict[k] != LeftOut::No) {
      plans[planned[k].group].variants[planned[k].variant].leftOut = verdict[k];
      continue;
    }
    list.lines.push_back(std::move(read[k]));
    list.planned.push_back(planned[k]);
  }
  return list;
}

// What `name` becomes under the lines of `index`; messages of the rules
// (a text that would outgrow its room) are not printed.
std::string applied(std::string_view name, const tidyname::SubstitutionIndex& index,
                    uint32_t* useCounts) {
  tidyname::Text text(name);
  std::string messages;
  tidyname::applySubstitutions(text, index, useCounts, &messages);
  return std::string(text.view());
}

}  // namespace

namespace {

// What every name should become: the kept spelling of what the user's lines
// make it, when that is a variant; else what the user's lines make it.
struct Expected {
  std::vector<std::string> base;  // what the user's lines make each name (empty: itself)
  std::vector<uint32_t> keptOf;   // per listed variant, its kept spelling
  std::vector<uint32_t> lineOf;   // per listed variant, its line in the checked list
  std::string_view of(const NameList& names, uint32_t name) const {
    const std::string_view base = baseOf(names, name);
    const uint32_t same = base == names.text(name) ? name : names.find(base);
    if (same != kNone && keptOf[same] != kNone) return names.text(keptOf[same]);
    if (keptOf[name] != kNone) return names.text(keptOf[name]);
    return base;
  }
  std::string_view baseOf(const NameList& names, uint32_t name) const {
    return base.empty() || base[name].empty() ? names.text(name) : std::string_view(base[name]);
  }
};

// The names that do not come out as expected, in ascending order.
std::vector<uint32_t> violations(RunContext& context, const NameList& names,
                                 const tidyname::SubstitutionIndex& index, const Expected& expected) {
  const unsigned parts = std::max(1u, context.threads());
  std::vector<std::vector<uint32_t>> found(parts);
  const uint32_t n = names.size();
  forEachPart(context, parts, [&](unsigned part) {
    const uint32_t from = uint32_t(uint64_t(n) * part / parts);
    const uint32_t to = uint32_t(uint64_t(n) * (part + 1) / parts);
    std::vector<uint32_t> mine;
    for (uint32_t name = from; name < to; ++name)
      if (applied(names.text(name), index, nullptr) != expected.of(names, name))
        mine.push_back(name);
    found[part].swap(mine);
  });
  std::vector<uint32_t> all;
  for (const auto& part : found) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The first line of `index` from `first` on that changes `text`, as
// applySubstitutions tries them, or kNone.
uint32_t firstChanging(const tidyname::Text& text, const tidyname::SubstitutionIndex& index,
                       uint32_t first) {
  constexpr size_t kRoom = 256;
  uint32_t lines[kRoom];
  const size_t found = index.candidates(text, first, lines, kRoom);
  const size_t count = found > kRoom ? index.size() - first : found;
  std::string messages;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t line = found > kRoom ? first + uint32_t(k) : lines[k];
    if (index.leftOut(line)) continue;
    const tidyname::Substitution& s = index.list()[line];
    tidyname::Text changed = text;
    if (tidyname::replaceWholeWord(changed, s.fromText, s.toText, &messages) > 0) return line;
  }
  return kNone;
}

// The planned line to blame for a name coming out wrong, why it is left
// out, and what the name would become; kNone for no line.
struct Blame {
  uint32_t line = kNone;
  LeftOut why = LeftOut::No;
  std::string into;
};

// The line to blame for `name` coming out wrong: the first that changes it
// without listing it, or the one that changes its kept spelling further,
// or else its own.
Blame culpritOf(const NameList& names, const CheckedList& list,
                const tidyname::SubstitutionIndex& index, const Expected& expected,
                uint32_t name) {
  std::string into = applied(names.text(name), index, nullptr);
  auto leaveOut = [&](uint32_t line, LeftOut why) { return Blame{line, why, std::move(into)}; };
  const tidyname::Text base(expected.baseOf(names, name));
  const uint32_t first = firstChanging(base, index, uint32_t(list.userLines));
  const uint32_t own = expected.lineOf[name];
  if (first != kNone && first != own) return leaveOut(first, LeftOut::Damages);
  if (own == kNone) return {};
  if (first == own) {
    tidyname::Text kept = base;
    std::string messages;
    tidyname::replaceWholeWord(kept, list.lines[own].fromText, list.lines[own].toText, &messages);
    const uint32_t later = firstChanging(kept, index, own + 1);
    if (later != kNone) return leaveOut(later, LeftOut::Damages);
  }
  return leaveOut(own, LeftOut::Misses);
}

// Leaves out the line to blame for each name of `wrong` (see culpritOf),
// the names taken in turn, and returns those lines. The blame is found on
// the threads.
std::vector<uint32_t> leaveOutCulprits(RunContext& context, const NameList& names,
                                       const CheckedList& list,
                                       const tidyname::SubstitutionIndex& index,
                                       const Expected& expected,
                                       const std::vector<uint32_t>& wrong,
                                       std::vector<GroupPlan>& plans) {
  std::vector<Blame> blames(wrong.size());
  // A few names are not worth waking the threads for.
  const unsigned parts = unsigned(std::min<size_t>(context.threads(), wrong.size() / 16 + 1));
  forEachPart(context, parts, [&](unsigned part) {
    for (size_t k = wrong.size() * part / parts; k < wrong.size() * (part + 1) / parts; ++k)
      blames[k] = culpritOf(names, list, index, expected, wrong[k]);
  });
  std::vector<uint32_t> blamed;
  for (size_t k = 0; k < wrong.size(); ++k) {
    Blame& blame = blames[k];
    if (blame.line == kNone) continue;
    const PlannedLine& planned = list.planned[blame.line - list.userLines];
    Spelling& s = plans[planned.group].variants[planned.variant];
    s = {s.name, blame.why, std::string(names.text(wrong[k])), std::move(blame.into)};
    blamed.push_back(blame.line);
  }
  return blamed;
}

}  // namespace

void checkLines(RunContext& context, const NameList& names,
                const tidyname::SubstitutionList& userLines, std::vector<GroupPlan>& plans) {
  Expected expected;
  if (!userLines.empty()) {
    const tidyname::SubstitutionIndex userIndex(userLines);
    expected.base.resize(names.size());
    forEachPart(context, context.threads(), [&](unsigned part) {
      const unsigned parts = context.threads();
      for (uint32_t name = uint32_t(uint64_t(names.size()) * part / parts);
           name < uint32_t(uint64_t(names.size()) * (part + 1) / parts); ++name) {
        std::string base = applied(names.text(name), userIndex, nullptr);
        if (base != names.text(name)) expected.base[name] = std::move(base);
      }
    });
  }
  // One index serves every round: the lines left out in a round are left
  // out of it, as if the list were made anew without them.
  const CheckedList list = listToCheck(context, names, userLines, plans);
  tidyname::SubstitutionIndex index(list.lines, tidyname::SubstitutionIndex::Texts::Few,
                                    &context.memory());
  expected.keptOf.assign(names.size(), kNone);
  expected.lineOf.assign(names.size(), kNone);
  auto variantOf = [&](size_t line) -> uint32_t {
    const PlannedLine& planned = list.planned[line - list.userLines];
    return plans[planned.group].variants[planned.variant].name;
  };
  for (size_t k = 0; k < list.planned.size(); ++k) {
    const uint32_t variant = variantOf(list.userLines + k);
    expected.keptOf[variant] = plans[list.planned[k].group].kept;
    expected.lineOf[variant] = uint32_t(list.userLines + k);
  }
  for (;;) {
    const std::vector<uint32_t> wrong = violations(context, names, index, expected);
    if (wrong.empty()) return;
    const std::vector<uint32_t> blamed = leaveOutCulprits(context, names, list, index, expected,
                                                          wrong, plans);
    for (uint32_t line : blamed) {
      index.leaveOut(line);
      expected.keptOf[variantOf(line)] = expected.lineOf[variantOf(line)] = kNone;
    }
  }
}

void orderPlans(RunContext& context, const NameList& names, std::vector<GroupPlan>& plans) {
  for (GroupPlan& plan : plans) {
    plan.gamesMoved = 0;
    for (const Spelling& s : plan.variants)
      if (s.leftOut == LeftOut::No) plan.gamesMoved += names.uses(s.name);
  }
  std::vector<uint32_t> order(plans.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  auto fill = [&](SortEntry* entries, size_t n, unsigned) {
    for (size_t k = 0; k < n; ++k) {
      const GroupPlan& plan = plans[entries[k].item];
      entries[k].key = uint64_t(UINT32_MAX - std::min<uint64_t>(plan.gamesMoved, UINT32_MAX)) << 32 |
                       plan.kept;
    }
  };
  if (!sortStable(context, context.threads(), order.data(), uint32_t(order.size()), 1, fill))
    throw std::bad_alloc();
  std::vector<GroupPlan> sorted;
  sorted.reserve(plans.size());
  for (uint32_t k : order) sorted.push_back(std::move(plans[k]));
  plans.swap(sorted);
}

}  // namespace aliases
