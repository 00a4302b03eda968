// Small pieces of console behaviour shared by the programs: the elapsed-time
// clock, the throughput line, letter-case-blind switches and the players text.
#pragma once

#include <cstdint>
#include <string_view>

namespace gamebase {

/// Measures the run from construction. An elapsed time below 1 ms counts as
/// 1 ms, so rates never divide by zero.
class Stopwatch {
 public:
  Stopwatch();
  void restart();
  uint64_t elapsedMilliseconds() const;
  /// Elapsed milliseconds times 0.001, in single precision.
  float elapsedSeconds() const { return float(elapsedMilliseconds()) * 0.001f; }

 private:
  uint64_t start_;
};

/// Prints "Throughput=%.0f games/sec\n" to standard error: games divided by
/// the elapsed seconds, in double precision.
void printThroughput(double games, float seconds);

/// Hands the report written to standard output on to its file. On failure
/// (a full disk, say) prints "Cannot write the report to standard output\n"
/// to standard error and returns false.
bool standardOutputWritten();

/// Compares two texts without regard to ASCII letter case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// True when `arg` is "-practice" in any letter case.
inline bool isPracticeSwitch(std::string_view arg) {
  return equalsIgnoringCase(arg, "-practice");
}

/// For the programs whose first argument may be "-practice": when it is,
/// prints "Practice mode on - changes will not be written\n\n", sets
/// `practice` and returns 2 (the database names start there); otherwise
/// returns 1. Needs at least one argument.
int takePracticeSwitch(char** argv, bool& practice);

/// The two names of a players text: White before the first '-', Black after
/// it. A text without '-' gives no names (and returns false).
struct PlayerNames {
  std::string_view white;
  std::string_view black;
};
bool splitPlayers(std::string_view players, PlayerNames& names);

}  // namespace gamebase
