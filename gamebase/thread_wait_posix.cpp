/*
 * Puts threads to sleep on a 32-bit word and wakes them, by futex calls on Linux and by the
 * standard atomic wait and notify elsewhere. A waiter passes the value it last saw; sleep begins
 * only if the word still holds it, so a change made just before the call is not slept through.
 */
#include "thread_wait.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#endif

namespace gamebase {

// The futex calls below hand the kernel the atomic's address as that of a plain 32-bit word.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

#if defined(__linux__)
// A private futex: the word is only shared between threads of one process.
void sleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t value) {
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value,
            nullptr, nullptr, 0);
}

void wakeAll(const std::atomic<uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
}

void wakeOne(const std::atomic<uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}
#else
void sleepWhileEqual(const std::atomic<uint32_t>& word, uint32_t value) { word.wait(value); }

void wakeAll(const std::atomic<uint32_t>& word) {
  // Notifying is not a const member function, while waiting is, hence the cast here only.
  const_cast<std::atomic<uint32_t>&>(word).notify_all();
}

void wakeOne(const std::atomic<uint32_t>& word) {
  const_cast<std::atomic<uint32_t>&>(word).notify_one();
}
#endif

}  // namespace gamebase
