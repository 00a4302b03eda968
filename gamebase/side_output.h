// A side file that a program writes anew on every run (a report, say),
// written over in place when it is there already: emptying a large file an
// earlier run left, only to fill it again, frees and then takes back every
// one of its cached pages, which costs the system more than the writing
// itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "file_lock.h"

namespace gamebase {

struct SideOutput {
  FILE* file = nullptr;
  // The length of the earlier contents still to be cut off, 0 when the file
  // was emptied on opening.
  uint64_t oldLength = 0;
  // Set when `file` is null because another program holds the file.
  bool refusedByAnotherProgram = false;
  FileLock lock;  // held on a regular file until `closeSideOutput`
};

/// Opens the side file `name` (found as `openSideFile` finds it) for new
/// contents. An existing regular file that can be read and written is
/// written over from its start; anything else is opened as fopen's "w"
/// does (created, or emptied). A regular file is locked as an output (see
/// FileLock) before anything of it changes: one held by anybody is refused
/// and left intact. `file` is null when the file cannot be opened.
SideOutput openSideOutput(const std::string& name);

/// Hands on what is buffered, cuts off what is left of the earlier
/// contents behind what reached the file, and closes it. Returns false when
/// a write, the cut or the close failed.
bool closeSideOutput(SideOutput& output);

}  // namespace gamebase
