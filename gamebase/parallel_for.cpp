#include "parallel_for.h"

#include <algorithm>
#include <atomic>

namespace gamebase {

void forEachPart(RunContext& context, unsigned parts, FunctionRef<void(unsigned part)> part) {
  parts = std::min(parts, context.threads());
  if (parts <= 1 || WorkerPool::inTask()) {
    for (unsigned p = 0; p < parts; ++p) part(p);
    return;
  }
  context.pool().run([&](unsigned t) {
    if (t < parts) part(t);
  });
}

void forEachTask(RunContext& context, unsigned workers, size_t count,
                 FunctionRef<void(size_t task, unsigned worker)> task) {
  workers = unsigned(std::min<size_t>(std::min(workers, context.threads()), count));
  if (workers <= 1 || WorkerPool::inTask()) {
    for (size_t k = 0; k < count; ++k) task(k, 0);
    return;
  }
  std::atomic<size_t> next{0};
  context.pool().run([&](unsigned t) {
    if (t >= workers) return;
    for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(k, t);
  });
}

}  // namespace gamebase
