// grader.dat: the rating list loaded, then looked up with a name and years
// taken from the text behind the file.
#include <cstdio>

#include "fuzz_support.h"
#include "rating_list.h"
#include "side_split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::SideInput input = fuzzing::splitSideInput(data, size);
  grader::RatingLists lists;
  grader::LoadCounts counts;
  if (!input.file.empty()) {
    FILE* file = fmemopen(const_cast<char*>(input.file.data()), input.file.size(), "rb");
    if (!file) fuzzing::fail("fmemopen");
    counts = grader::loadRatings(file, lists);
    std::fclose(file);
  }
  if (counts.players == 0 && counts.ratings != 0) fuzzing::fail("ratings without a player line");
  // GRADER passes over the games of a year no list covers: no name may have
  // a rating in such a year.
  for (uint16_t year : {uint16_t(0), uint16_t(1990), uint16_t(input.text.size() * 37)})
    if (lists.find(input.text, year) != 0 && !lists.coversYear(year))
      fuzzing::fail("a rating found in a year no list covers");
  return 0;
}
