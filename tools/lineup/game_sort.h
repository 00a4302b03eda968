// The sort of LINEUP: game positions ordered by their sort keys.
#pragma once

#include <cstdint>

#include "run_context.h"
#include "sort_keys.h"

namespace lineup {

/// Sorts the `count` game positions of `order` by the key list of `table`,
/// stably: games equal under every key keep their relative order, so the
/// result is the one a stable sort by the games' whole sort keys gives. The
/// keys are handed to the suite's sort eight bytes at a time. Returns false when the
/// working memory cannot be had (the order is then unchanged). Runs on up to
/// `threads` of the context's threads; the order is the same on any number.
bool sortGames(gamebase::RunContext& context, unsigned threads, const KeyTable& table,
               uint32_t* order, uint32_t count);

}  // namespace lineup
