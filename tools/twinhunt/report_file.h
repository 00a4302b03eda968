// The report file, written over in place when it is there already: emptying
// a large report an earlier run left, only to fill the file again, frees and
// then takes back every one of its cached pages, which costs the system more
// than the writing itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace twinhunt {

struct ReportFile {
  FILE* file = nullptr;
  // The length of the earlier contents still to be cut off, 0 when the file
  // was emptied on opening.
  uint64_t oldLength = 0;
};

/// Opens the side file `name` for a new report. An existing regular file
/// that can be read and written is written over from its start; anything
/// else is opened as fopen's "w" does (created, or emptied). `file` is null
/// when the file cannot be opened.
ReportFile openReport(const std::string& name);

/// Hands on what is buffered, cuts off what is left of the earlier
/// contents behind what reached the file, and closes it. Returns false when
/// a write, the cut or the close failed.
bool closeReport(ReportFile& report);

}  // namespace twinhunt
