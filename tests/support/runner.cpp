/*
 * Runs a built program as a child process and returns its exit status with what it wrote. Standard
 * output and standard error go to two temporary files, not pipes, so a child that writes a lot
 * cannot block on a full pipe; the parent waits for it to end before reading and removing them.
 * Scratch folders and program copies let a test choose what lies around the program it runs.
 */
#include "runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "fixture.h"

#ifndef SUITE_BIN_DIR
#error "SUITE_BIN_DIR must name the folder of the built programs"
#endif

namespace fixture {

std::string programPath(const std::string& name) { return std::string(SUITE_BIN_DIR) + "/" + name; }

namespace {

std::string slurpAndRemove(const std::string& path) {
  std::string text = readText(path);
  ::unlink(path.c_str());
  return text;
}

}  // namespace

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const RunOptions& options) {
  char outName[] = "/tmp/suite-out-XXXXXX";
  char errName[] = "/tmp/suite-err-XXXXXX";
  int outFd = ::mkstemp(outName);
  int errFd = ::mkstemp(errName);
  RunResult result;
  if (outFd < 0 || errFd < 0) return result;

  std::vector<std::string> argStrings;
  argStrings.push_back(exe);
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into `argStrings`, which must not grow from here on, or they would dangle.
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // The folder changes before `execv`, so a relative `exe` is looked up from `dir`. As in a
    // shell, 126 means the folder could not be entered and 127 that the program could not be
    // started.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // The limit holds for the two capture files too, so it must leave room for the messages.
    if (options.fileSizeLimit != 0) {
      struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outFd);
  ::close(errFd);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  }
  result.out = slurpAndRemove(outName);
  result.err = slurpAndRemove(errName);
  return result;
}

ScratchDir::ScratchDir() {
  char name[] = "/tmp/suite-test-XXXXXX";
  if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

ScratchDir::~ScratchDir() {
  // Errors go into `ec` because a destructor must not throw.
  std::error_code ec;
  // Files a test made read-only must still go.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string copyProgramTo(const std::string& name, const std::string& dir) {
  std::string target = dir + "/" + name;
  std::filesystem::copy_file(programPath(name), target,
                             std::filesystem::copy_options::overwrite_existing);
  ::chmod(target.c_str(), 0755);
  return target;
}

}  // namespace fixture
