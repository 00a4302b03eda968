#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_names.h"
#include "output_file.h"
#include "side_output.h"
#include "text_input.h"

namespace gamebase {

namespace {

// Locks the regular file open as `fd` as an output; false, with the reason
// noted in `report`, when that is refused.
bool lockOutput(SideOutput& report, int fd) {
  const LockOutcome locked = report.lock.take(fd, FileRole::Output);
  report.refusedByAnotherProgram = locked == LockOutcome::HeldByAnotherProgram;
  return locked == LockOutcome::Held;
}

}  // namespace

SideOutput openSideOutput(const std::string& name) {
  SideOutput report;
  // "r+" neither creates nor empties; it also needs read permission, and a
  // file without it is simply emptied as before.
  if (FILE* file = openSideFile(name, "r+")) {
    struct stat info;
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
      // The length is taken again once the lock is held: until then,
      // another program may have been writing the file.
      if (!lockOutput(report, ::fileno(file)) || ::fstat(::fileno(file), &info) != 0) {
        report.lock.release();
        std::fclose(file);
        return report;
      }
      report.file = file;
      report.oldLength = uint64_t(info.st_size);
      return report;
    }
    std::fclose(file);
  }
  // As fopen's "w", except that a regular file is emptied only once it is
  // locked.
  ignoreFileSizeSignal();
  const int fd = ::open(resolveCaseInsensitive(name).c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) return report;
  struct stat info;
  bool ok = ::fstat(fd, &info) == 0;
  if (ok && S_ISREG(info.st_mode)) ok = lockOutput(report, fd) && ::ftruncate(fd, 0) == 0;
  if (ok) report.file = ::fdopen(fd, "w");
  if (!report.file) {
    report.lock.release();
    ::close(fd);
  }
  return report;
}

bool closeSideOutput(SideOutput& report) {
  bool ok = !std::ferror(report.file);
  if (std::fflush(report.file) != 0) ok = false;
  // The file is written front to back from offset 0, so the file's
  // position is how much of it reached the file, also after a failed write.
  const int fd = ::fileno(report.file);
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end < 0) {
    ok = false;
  } else if (uint64_t(end) < report.oldLength && ::ftruncate(fd, end) != 0) {
    ok = false;
  }
  report.lock.release();
  if (std::fclose(report.file) != 0) ok = false;
  report.file = nullptr;
  return ok;
}

}  // namespace gamebase
