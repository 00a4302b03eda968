#include "run_context.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <thread>

#include "freed_memory.h"

namespace gamebase {

namespace {
constexpr size_t kMessageBuffer = size_t(1) << 16;
constexpr unsigned long kMostThreads = 256;

[[noreturn]] void endForWantOfMemory() {
  std::fflush(stderr);
  std::fputs("Not enough memory to go on\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}
}  // namespace

RunContext::Settings RunContext::settingsFromEnvironment() {
  Settings settings;
  settings.threadsEndWithProcess = true;
  settings.endWhenMemoryRunsOut = true;
  const unsigned cores = std::thread::hardware_concurrency();
  settings.threads = cores > 0 ? cores : 1;
  if (const char* chosen = std::getenv("GAMEBASE_THREADS")) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(chosen, &end, 10);
    if (end != chosen && *end == 0 && value > 0) {
      settings.threads = unsigned(std::min(value, kMostThreads));
      settings.threadsChosen = true;
    }
  }
  return settings;
}

RunContext::RunContext(const Settings& settings) : settings_(settings) {
  settings_.threads = std::max(1u, settings_.threads);
  if (settings_.endWhenMemoryRunsOut) std::set_new_handler(endForWantOfMemory);
  if (settings_.keepFreedMemory) keepFreedMemoryForReuse();
}

WorkerPool& RunContext::pool() {
  if (!pool_) pool_ = std::make_unique<WorkerPool>(settings_.threads, settings_.threadsEndWithProcess,
                                         settings_.endWhenMemoryRunsOut ? endForWantOfMemory : nullptr);
  return *pool_;
}

RunContext::HeldMessages::HeldMessages(RunContext& context)
    : held_(context.settings_.holdScanMessages) {
  if (!held_) return;
  if (!context.messageBuffer_) context.messageBuffer_ = std::make_unique<char[]>(kMessageBuffer);
  std::fflush(stderr);
  std::setvbuf(stderr, context.messageBuffer_.get(), _IOFBF, kMessageBuffer);
}

RunContext::HeldMessages::~HeldMessages() {
  if (!held_) return;
  std::fflush(stderr);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void RunContext::HeldMessages::handOn() const {
  if (held_) std::fflush(stderr);
}

}  // namespace gamebase
