// Long runs of short console lines (the running count of duplicates, the
// list of games to delete), formatted on the run's threads a piece at a
// time and written to standard error in order, one write per piece: the
// same bytes as printing the lines one by one.
#pragma once

#include <cstdint>
#include <string_view>

#include "run_context.h"

namespace twinhunt {

/// Writes `prefix`, a number and `suffix` to standard error for each line
/// k = 0 .. count - 1: `numbers[k]`, or k + 1 when `numbers` is null. The
/// pieces are formatted on up to `threads` of the context's threads.
void printNumberedLines(gamebase::RunContext& context, unsigned threads, uint32_t count,
                        std::string_view prefix, const uint32_t* numbers,
                        std::string_view suffix);

}  // namespace twinhunt
