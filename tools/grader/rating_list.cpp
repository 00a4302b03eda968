#include "rating_list.h"

#include <cstring>

#include "hashing.h"
#include "text_input.h"

namespace grader {

namespace {

// A line is read as into a buffer of 79 bytes: 78 characters with the line end.
constexpr int kLineSize = 79;

}  // namespace

uint32_t RatingLists::hashOf(std::string_view name) { return gamebase::hashBytes(name); }

size_t RatingLists::slotOf(std::string_view name, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const uint64_t slot = slots_[s];
    if (slot == 0) return s;
    if (uint32_t(slot >> 32) == hash && lists_[uint32_t(slot) - 1].name == name) return s;
  }
}

void RatingLists::grow() {
  std::vector<uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  filter_.assign(slots_.size() / 4, 0);
  const size_t mask = slots_.size() - 1;
  for (uint64_t slot : old) {
    if (slot == 0) continue;
    size_t s = uint32_t(slot >> 32) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = slot;
    addToFilter(uint32_t(slot >> 32));
  }
}

void RatingLists::replace(std::string name, std::vector<RatingEntry> ratings) {
  for (const RatingEntry& entry : ratings)
    years_[entry.year >> 6] |= uint64_t(1) << (entry.year & 63);
  // At most half full, so that a probe ends soon.
  if ((lists_.size() + 1) * 2 > slots_.size()) grow();
  const uint32_t hash = hashOf(name);
  const size_t s = slotOf(name, hash);
  if (slots_[s] != 0) {
    lists_[uint32_t(slots_[s]) - 1].ratings = std::move(ratings);
    return;
  }
  lists_.push_back(List{std::move(name), std::move(ratings)});
  slots_[s] = uint64_t(hash) << 32 | uint64_t(lists_.size());
  addToFilter(hash);
}

unsigned RatingLists::find(std::string_view name, uint16_t year) const {
  if (lists_.empty()) return 0;
  const uint32_t hash = hashOf(name);
  if (!mayHold(hash)) return 0;
  const uint64_t slot = slots_[slotOf(name, hash)];
  if (slot == 0) return 0;
  for (const RatingEntry& entry : lists_[uint32_t(slot) - 1].ratings)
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
  // A last line without a line end is read like any other.
  auto readNext = [&] { return gamebase::readLine(file, line, kLineSize); };
  // A player's ratings are gathered here and stored in a list of their own
  // size, so that most players cost one allocation.
  std::vector<RatingEntry> ratings;
  while (readNext()) {
    ++counts.players;
    std::string name = nameOfPlayerLine(line);
    ratings.clear();
    while (readNext() && line[0] != '\n') {
      ratings.push_back(parseRatingLine(line));
      ++counts.ratings;
    }
    lists.replace(std::move(name), std::vector<RatingEntry>(ratings.begin(), ratings.end()));
  }
  return counts;
}

}  // namespace grader
