// benchrun OUT ERR PROGRAM [ARGS...]: runs PROGRAM with standard input from
// /dev/null and standard output and standard error into the files OUT and
// ERR, waits for it and prints one line: the wall time in seconds, the peak
// resident set in KiB, the exit status (128 + the signal number when a
// signal ended it), and the user and system CPU seconds.
//
// The benchmark runs every program through this small process rather than
// straight from its driver: a child's peak resident set also counts what the
// process that forked it held before the exec, and this one holds little.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: benchrun OUT ERR PROGRAM [ARGS...]\n");
    return 2;
  }
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) {
    std::perror("benchrun");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("benchrun: fork");
    return 2;
  }
  if (pid == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execvp(argv[3], argv + 3);
    std::perror("benchrun: exec");
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) < 0) {
    std::perror("benchrun: wait");
    return 2;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto cpu = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  std::printf("%.6f %ld %d %.6f %.6f\n", seconds, usage.ru_maxrss, code, cpu(usage.ru_utime),
              cpu(usage.ru_stime));
  return 0;
}
