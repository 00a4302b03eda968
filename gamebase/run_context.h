// What a program's run works with beyond its arguments: how many threads its
// stages may use, the threads themselves, whether standard error may hold
// back the messages of a scan, and the memory one stage hands on to the next.
// Made once in main, from the environment, and passed down to everything
// that runs on several threads; nothing of it lives anywhere else.
#pragma once

#include <cstdio>
#include <memory>

#include "large_array.h"
#include "worker_pool.h"

namespace gamebase {

class RunContext {
 public:
  struct Settings {
    /// Threads the run's stages may use, the calling thread among them.
    unsigned threads = 1;
    /// True when the user chose the number (GAMEBASE_THREADS): a small
    /// database is then scanned on that many threads too.
    bool threadsChosen = false;
    /// Lets a scan buffer what it prints to standard error and hand it on
    /// at every progress line and at its end, instead of a write per
    /// message: the same bytes in the same order.
    bool holdScanMessages = true;
    /// The threads of a program's own context end with its process, right
    /// after the context: they are left asleep rather than woken to end.
    bool threadsEndWithProcess = false;
    /// When memory for the run's own objects (strings, lists) cannot be
    /// had, anywhere and on any thread, the program prints "Not enough
    /// memory to go on" and ends with status 1, rather than being aborted.
    /// What it has written so far stays as safe as after any interruption:
    /// an unfinished output is refused by every reader, and each header
    /// changed in place is whole. (Large blocks that a program asks for on
    /// its own, and can do without, are reported where they are asked for.)
    bool endWhenMemoryRunsOut = false;
    /// The allocator keeps the large blocks the run frees for the blocks it
    /// asks for next, rather than giving them back to the system at once
    /// (see freed_memory.h); for the whole process, from the context's
    /// making on.
    bool keepFreedMemory = false;
  };

  /// The settings of a program's run, whose process ends with it:
  /// GAMEBASE_THREADS when it is a positive number (at most 256), else the
  /// number of cores.
  static Settings settingsFromEnvironment();

  explicit RunContext(const Settings& settings);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  unsigned threads() const { return settings_.threads; }
  bool threadsChosen() const { return settings_.threadsChosen; }

  /// The run's threads(): started at the first call, kept asleep between
  /// stages, ended with the context or by `endThreads`.
  WorkerPool& pool();
  /// Ends the threads (a later `pool` starts them again), without waiting
  /// for them to be gone.
  void endThreads() { pool_.reset(); }

  /// The block of memory that one stage leaves for the next.
  MemoryReuse& memory() { return memory_; }

  /// While it lives, standard error is buffered (when the settings allow)
  /// in the context's buffer; `handOn` writes out what it holds.
  class HeldMessages {
   public:
    explicit HeldMessages(RunContext& context);
    ~HeldMessages();
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;
    void handOn() const;

   private:
    bool held_;
  };

 private:
  Settings settings_;
  MemoryReuse memory_;
  std::unique_ptr<char[]> messageBuffer_;
  // Last, so that it is ended first: the threads are told to stop before the
  // memory goes back to the system.
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace gamebase
