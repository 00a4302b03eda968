// The millisecond clock behind every program's elapsed-time line.
#pragma once

#include <cstdint>

namespace gamebase {

/// Milliseconds on a monotonic clock; only differences are meaningful.
uint64_t millisecondsNow();

}  // namespace gamebase
