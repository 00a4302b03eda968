#include <sys/stat.h>
#include <unistd.h>

#include "side_output.h"
#include "text_input.h"

namespace gamebase {

SideOutput openSideOutput(const std::string& name) {
  SideOutput report;
  // "r+" neither creates nor empties; it also needs read permission, and a
  // file without it is simply emptied as before.
  if (FILE* file = openSideFile(name, "r+")) {
    struct stat info;
    if (::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
      report.file = file;
      report.oldLength = uint64_t(info.st_size);
      return report;
    }
    std::fclose(file);
  }
  report.file = openSideFile(name, "w");
  return report;
}

bool isSeparateRegularFile(FILE* file, FILE* other) {
  struct stat a, b;
  return ::fstat(::fileno(file), &a) == 0 && ::fstat(::fileno(other), &b) == 0 &&
         S_ISREG(a.st_mode) && (a.st_dev != b.st_dev || a.st_ino != b.st_ino);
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
  if (std::fclose(report.file) != 0) ok = false;
  report.file = nullptr;
  return ok;
}

}  // namespace gamebase
