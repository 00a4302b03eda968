// Waiting for a word of memory that another thread changes, without the
// runtime library's own spinning: it yields the processor between checks,
// and each yield is a system call.
#pragma once

#include <atomic>
#include <cstdint>

namespace gamebase {

/// Sleeps while `word` holds `value`; may return early, so callers check
/// again in a loop.
void sleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t value);

/// Wakes every thread asleep on `word`.
void wakeAll(const std::atomic<uint32_t>& word);

/// Wakes one thread asleep on `word`, if any.
void wakeOne(const std::atomic<uint32_t>& word);

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

/// Waits until `done()` is true: spins for a while first, since the wait is
/// short as a rule, then sleeps on `word`, flagged in `asleep` so that the
/// thread that changes the word makes the system call to wake it only when
/// someone sleeps. The changer stores the word, then calls `wakeSleepers`.
template <class Done>
void waitUntil(const std::atomic<uint32_t>& word, std::atomic<uint32_t>& asleep, Done&& done) {
  for (unsigned spins = 0; spins < 1024; ++spins) {
    if (done()) return;
    spinPause();
  }
  asleep.fetch_add(1);
  for (uint32_t seen = word.load(); !done(); seen = word.load()) sleepWhileEqual(word, seen);
  asleep.fetch_sub(1);
}

/// A lock for short sections that many threads take at once: a thread that
/// finds it held spins for a while, as the holder is about to let go as a
/// rule, and only then sleeps: a lock that puts the waiter to sleep at once
/// costs it a wake-up, which takes longer than many such sections. Usable
/// with std::lock_guard.
class SpinningLock {
 public:
  void lock() {
    for (unsigned spins = 0; spins < 1024; ++spins) {
      uint32_t expected = 0;
      if (state_.load(std::memory_order_relaxed) == 0 &&
          state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire))
        return;
      spinPause();
    }
    // Held with sleepers from here on: the holder wakes one as it lets go.
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != 0)
      sleepWhileEqual(state_, kHeldWithSleepers);
  }
  void unlock() {
    if (state_.exchange(0, std::memory_order_release) == kHeldWithSleepers) wakeOne(state_);
  }

 private:
  static constexpr uint32_t kHeld = 1;
  static constexpr uint32_t kHeldWithSleepers = 2;
  std::atomic<uint32_t> state_{0};
};

inline void wakeSleepers(const std::atomic<uint32_t>& word, const std::atomic<uint32_t>& asleep) {
  if (asleep.load() != 0) wakeAll(word);
}

}  // namespace gamebase
