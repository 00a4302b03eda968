#include "ordered_handoff.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "thread_wait.h"

namespace gamebase {

namespace {

// The state of one slot of the ring. `ready` is the item it holds, set by
// the thread that made it; `freeFor` the item that may be made into it next,
// set when the calling thread has taken the one before. Each is waited on by
// one thread at a time; `asleep` counts the threads asleep on either.
struct alignas(64) SlotState {
  std::atomic<uint32_t> ready{UINT32_MAX};
  std::atomic<uint32_t> freeFor{0};
  std::atomic<uint32_t> asleep{0};
};

class Ring {
 public:
  Ring(const HandoffPlan& plan,
       FunctionRef<void(uint32_t, unsigned, unsigned)> make,
       FunctionRef<void(uint32_t, unsigned)> take)
      : plan_(plan), make_(make), take_(take), slots_(plan.slots) {
    for (unsigned s = 0; s < plan.slots; ++s) slots_[s].freeFor.store(s);
  }

  // A helper thread: makes the next item not yet taken, as long as any is left.
  void makeItems(unsigned thread) {
    for (;;) {
      const uint32_t k = next_.fetch_add(1);
      if (k >= plan_.items) return;
      SlotState& slot = slots_[k % plan_.slots];
      if (slot.freeFor.load() != k)
        waitUntil(slot.freeFor, slot.asleep, [&] { return slot.freeFor.load() == k; });
      make_(k, k % plan_.slots, thread);
      slot.ready.store(k);
      wakeSleepers(slot.ready, slot.asleep);
    }
  }

  // The calling thread: takes the items in order, making others while it
  // waits when the plan says so.
  void takeItems() {
    for (uint32_t k = 0; k < plan_.items; ++k) {
      SlotState& slot = slots_[k % plan_.slots];
      // The item is nearly done as a rule: spin a while before sleeping.
      for (unsigned spins = 0; slot.ready.load() != k;) {
        if (helpOnce()) continue;
        if (++spins < 1024) {
          spinPause();
          continue;
        }
        waitUntil(slot.ready, slot.asleep, [&] { return slot.ready.load() == k; });
      }
      take_(k, k % plan_.slots);
      slot.freeFor.store(k + plan_.slots);
      wakeSleepers(slot.freeFor, slot.asleep);
    }
  }

 private:
  // Makes the next item not yet taken on the calling thread, when its slot
  // is free; false when there was none to make.
  bool helpOnce() {
    if (!plan_.callerMakes) return false;
    uint32_t m = next_.load();
    if (m >= plan_.items || slots_[m % plan_.slots].freeFor.load() != m) return false;
    if (next_.compare_exchange_strong(m, m + 1)) {
      make_(m, m % plan_.slots, 0);
      slots_[m % plan_.slots].ready.store(m);
    }
    return true;
  }

  const HandoffPlan& plan_;
  FunctionRef<void(uint32_t, unsigned, unsigned)> make_;
  FunctionRef<void(uint32_t, unsigned)> take_;
  std::vector<SlotState> slots_;
  std::atomic<uint32_t> next_{0};
};

}  // namespace

void handOffInOrder(RunContext& context, const HandoffPlan& plan,
                    FunctionRef<void(uint32_t item, unsigned slot, unsigned thread)> make,
                    FunctionRef<void(uint32_t item, unsigned slot)> take) {
  const unsigned threads = std::min(plan.threads, context.threads());
  if (threads <= 1 || plan.items <= 1 || WorkerPool::inTask()) {
    for (uint32_t k = 0; k < plan.items; ++k) {
      make(k, 0, 0);
      take(k, 0);
    }
    return;
  }
  HandoffPlan ring = plan;
  ring.slots = std::max(1u, plan.slots);
  Ring state(ring, make, take);
  context.pool().run([&](unsigned t) {
    if (t == 0)
      state.takeItems();
    else if (t < threads)
      state.makeItems(t);
  });
}

}  // namespace gamebase
