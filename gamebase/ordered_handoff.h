// The one way work made on several threads comes out in order: items are
// made on the run's threads, each into a slot of a ring, and taken by the
// calling thread in item order. The game scan hands on its chunks this way,
// and so does every stage that formats or gathers output on several threads
// (a report's lines, the records of a sorted copy).
#pragma once

#include <cstdint>

#include "function_ref.h"
#include "run_context.h"

namespace gamebase {

struct HandoffPlan {
  /// Items 0 .. items - 1.
  uint32_t items = 0;
  /// Threads in all, the calling thread among them (at most the context's).
  /// With one, each item is made and then taken, in order, on the calling
  /// thread.
  unsigned threads = 1;
  /// Item k is made into slot k % slots; an item's slot is free again once
  /// the item `slots` places before it has been taken. At least 1.
  unsigned slots = 1;
  /// Whether the calling thread also makes items while the one it is to
  /// take next is not ready (worth it on few threads only: an item it makes
  /// holds up the ones it is to take).
  bool callerMakes = false;
};

/// Runs `make(item, slot, thread)` for every item, on any thread (`thread`
/// 0 .. threads - 1 tells them apart, 0 being the calling thread), and
/// `take(item, slot)` on the calling thread in item order, each after its
/// item is made. Returns when every item is taken.
void handOffInOrder(RunContext& context, const HandoffPlan& plan,
                    FunctionRef<void(uint32_t item, unsigned slot, unsigned thread)> make,
                    FunctionRef<void(uint32_t item, unsigned slot)> take);

}  // namespace gamebase
