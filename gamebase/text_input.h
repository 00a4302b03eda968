// Reading the plain text side files: finding them, reading lines with a fixed
// buffer, reading numbers, and the INI-style configuration file.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace gamebase {

/// Opens the file `name` (relative names: in the current directory), found on
/// disk without regard to letter case. `mode` as for fopen. Returns nullptr
/// when it cannot be opened.
FILE* openSideFile(const std::string& name, const char* mode = "rb");

/// Reads a line as C's fgets does with a buffer of `size` bytes: at most
/// size - 1 bytes, up to and including the line end, then a zero byte; a
/// longer line comes in pieces. A CR directly before the LF is dropped and
/// does not count against the size. Returns false at the end of the file
/// when nothing was read.
bool readLine(FILE* file, char* buffer, int size);

/// A side file opened for reading its lines (as openSideFile finds it, mode
/// "r"), closed with the object. Lists of names and ratings run to hundreds
/// of kilobytes, so it is read 64 KiB at a time, where a stream's own buffer
/// takes a system call per 4 KiB, and its lock is held throughout, so that
/// readLine finds it held instead of taking and dropping it for every line.
class LineFile {
 public:
  LineFile() = default;
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  /// False when the file cannot be opened.
  bool open(const std::string& name);
  FILE* stream() const { return file_; }

 private:
  FILE* file_ = nullptr;
  char buffer_[1 << 16];
};

/// The decimal number at the start of `text` as C's atoi reads it: leading
/// white space, an optional sign, digits; 0 when there is no number.
int parseInt(const char* text);

/// An INI-style file: [sections] holding key=value lines. Section and key
/// names are matched without regard to ASCII case; the first of duplicates
/// wins; lines starting with ';' are comments.
class IniFile {
 public:
  /// Reads the file at `path` (found without regard to case). A missing file
  /// gives an empty configuration; returns whether the file was read.
  bool load(const std::string& path);
  /// Loads from text held in memory.
  void parse(const std::string& text);
  /// The integer at the start of the value of `key` in `section`, or
  /// `fallback` when either is missing.
  int getInt(const std::string& section, const std::string& key, int fallback = 0) const;

 private:
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

}  // namespace gamebase
