#include "rating_list.h"

#include <cstring>

#include "text_input.h"

namespace grader {

namespace {

// A line is read as into a buffer of 79 bytes: 78 characters with the line end.
constexpr int kLineSize = 79;

}  // namespace

void RatingLists::replace(std::string name, std::vector<RatingEntry> ratings) {
  lists_.insert_or_assign(std::move(name), std::move(ratings));
}

unsigned RatingLists::find(std::string_view name, uint16_t year) const {
  auto it = lists_.find(name);
  if (it == lists_.end()) return 0;
  for (const RatingEntry& entry : it->second)
    if (entry.year == year) return entry.rating;
  return 0;
}

std::string nameOfPlayerLine(const char* line) {
  size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') --length;
  if (length < 2) return std::string();
  return std::string(line + 1, length - 2);
}

RatingEntry parseRatingLine(const char* line) {
  RatingEntry entry;
  entry.year = uint16_t(gamebase::parseInt(line));
  if (std::strlen(line) >= 6) entry.rating = uint16_t(gamebase::parseInt(line + 5));
  return entry;
}

LoadCounts loadRatings(FILE* file, RatingLists& lists) {
  LoadCounts counts;
  char line[kLineSize];
  // A read that runs into the end of the file (a last line without a line
  // end, or nothing at all) is never used.
  auto readUsable = [&] { return gamebase::readLine(file, line, kLineSize) && !std::feof(file); };
  while (readUsable()) {
    ++counts.players;
    std::string name = nameOfPlayerLine(line);
    std::vector<RatingEntry> ratings;
    while (readUsable() && line[0] != '\n') {
      ratings.push_back(parseRatingLine(line));
      ++counts.ratings;
    }
    lists.replace(std::move(name), std::move(ratings));
  }
  return counts;
}

}  // namespace grader
