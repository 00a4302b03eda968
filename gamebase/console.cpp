#include "console.h"

#include <cstdio>

#include "clock.h"

namespace gamebase {

Stopwatch::Stopwatch() : start_(millisecondsNow()) {}

void Stopwatch::restart() { start_ = millisecondsNow(); }

uint64_t Stopwatch::elapsedMilliseconds() const {
  uint64_t ms = millisecondsNow() - start_;
  return ms == 0 ? 1 : ms;
}

void printThroughput(double games, float seconds) {
  std::fprintf(stderr, "Throughput=%.0f games/sec\n", games / double(seconds));
}

bool standardOutputWritten() {
  // The flush reports only what it writes itself; ferror also catches an earlier write that
  // failed.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "Cannot write the report to standard output\n");
  return false;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int takePracticeSwitch(char** argv, bool& practice) {
  if (!isPracticeSwitch(argv[1])) return 1;
  std::fprintf(stderr, "Practice mode on - changes will not be written\n\n");
  practice = true;
  return 2;
}

bool splitPlayers(std::string_view players, PlayerNames& names) {
  size_t dash = players.find('-');
  if (dash == std::string_view::npos) {
    names = PlayerNames{};
    return false;
  }
  names.white = players.substr(0, dash);
  // Later dashes stay in Black's name: "A-B-C" gives "A" and "B-C". Both views point into the
  // caller's text, which must outlive them.
  names.black = players.substr(dash + 1);
  return true;
}

}  // namespace gamebase
