// Running a built program the way a user does: in a folder of its own, with
// arguments, capturing its exit status, standard output and standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when a signal ended it
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptions {
  /// When not 0, the largest file the program may write (RLIMIT_FSIZE), to
  /// make a full disk.
  uint64_t fileSizeLimit = 0;
};

/// The path of a built program (VERISEAL, ...) in the build's bin folder.
std::string programPath(const std::string& name);

/// Runs `exe` with `args` in `dir` and waits for it.
RunResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options = {});

/// A fresh empty folder under the system's temporary folder, removed with
/// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  /// The path of `name` inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Copies the program into `dir` (keeping its execute bit) and returns the
/// copy's path; for programs that read files beside their executable.
std::string copyProgramTo(const std::string& name, const std::string& dir);

}  // namespace fixture
