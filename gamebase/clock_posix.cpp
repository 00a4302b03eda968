/*
 * Reads the POSIX monotonic clock in whole milliseconds, dropping any fraction.
 */
#include "clock.h"

#include <time.h>

namespace gamebase {

uint64_t millisecondsNow() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

}  // namespace gamebase
