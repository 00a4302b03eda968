#include "tally_report.h"

#include <algorithm>
#include <cstring>

namespace tallier {

uint32_t totalGames(const PlayerTally& tally) {
  return tally.wins + tally.losses + tally.draws + tally.others;
}

float scoreOf(const PlayerTally& tally) {
  uint32_t decided = tally.wins + tally.draws + tally.losses;
  if (decided == 0) return 0.0f;
  return float((tally.draws * 0.5 + tally.wins) / decided);
}

std::vector<TallyRow> buildRows(PlayerTable& players) {
  std::vector<TallyRow> rows;
  rows.reserve(players.distinctNames());
  // The walk yields the names in the order they were entered, so the n-th
  // name's counters are those of entry n: no look-up by name is needed.
  gamebase::StringTable& names = players.names();
  uint32_t entry = 0;
  for (const char* name = names.firstKey(); name; name = names.nextKey()) {
    TallyRow row;
    row.name = name;
    players.tallyAt(entry++, row.tally);
    rows.push_back(row);
  }
  return rows;
}

void sortRows(std::vector<TallyRow>& rows) {
  std::sort(rows.begin(), rows.end(), [](const TallyRow& a, const TallyRow& b) {
    uint32_t ta = totalGames(a.tally), tb = totalGames(b.tally);
    if (ta != tb) return ta > tb;
    return std::strcmp(a.name, b.name) < 0;  // strcmp compares unsigned bytes
  });
}

uint32_t rowsToPrint(int32_t limit, uint32_t distinctNames) {
  if (limit != -1 && distinctNames >= uint32_t(limit)) return uint32_t(limit);
  return distinctNames;
}

void printReport(FILE* out, const std::vector<TallyRow>& rows, uint32_t count) {
  std::fprintf(out, "Total    Win    Draw   Lose    %%       Name\n");
  std::fprintf(out, "===================================================\n");
  if (count > rows.size()) count = uint32_t(rows.size());
  for (uint32_t r = 0; r < count; ++r) {
    const PlayerTally& t = rows[r].tally;
    std::fprintf(out, "%5u, %5u, %5u, %5u,   %.2f,   \"%s\"\n", totalGames(t), t.wins, t.draws,
                 t.losses, double(scoreOf(t)), rows[r].name);
  }
}

}  // namespace tallier
