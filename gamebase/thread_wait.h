// Waiting for a word of memory that another thread changes, without the
// runtime library's own spinning: it yields the processor between checks,
// and each yield is a system call, dear on a virtual machine.
#pragma once

#include <atomic>
#include <cstdint>

namespace gamebase {

/// Sleeps while `word` holds `value`; may return early, so callers check
/// again in a loop.
void sleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t value);

/// Wakes every thread asleep on `word`.
void wakeAll(const std::atomic<uint32_t>& word);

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

inline void wakeSleepers(const std::atomic<uint32_t>& word, const std::atomic<uint32_t>& asleep) {
  if (asleep.load() != 0) wakeAll(word);
}

}  // namespace gamebase
