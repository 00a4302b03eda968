#include "covered_names.h"

#include <cstring>
#include <new>

#include "text_input.h"

namespace mender {

namespace {

// A line is read as into a buffer of 79 bytes: 78 characters with the line end.
constexpr int kLineSize = 79;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool CoveredNames::covers(std::string_view player) const {
  for (const std::string& name : names)
    if (player.find(name) != std::string_view::npos) return true;
  return false;
}

LoadResult loadCoveredNames(FILE* file, CoveredNames& covered) {
  char line[kLineSize];
  covered.lowestRating = gamebase::readLine(file, line, kLineSize) ? gamebase::parseInt(line) : 0;
  if (covered.lowestRating == 0) return LoadResult::NoLowestRating;
  while (gamebase::readLine(file, line, kLineSize)) {
    if (!isAsciiLetter(line[0])) continue;
    size_t length = std::strlen(line);
    if (line[length - 1] == '\n') --length;
    try {
      covered.names.emplace_back(line, length);
    } catch (const std::bad_alloc&) {
      return LoadResult::OutOfMemory;
    }
  }
  return LoadResult::Loaded;
}

}  // namespace mender
