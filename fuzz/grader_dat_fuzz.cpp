// grader.dat: the rating list loaded, then looked up with a name and year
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
  if (size_t(counts.players) < lists.size()) fuzzing::fail("more lists than player lines");
  for (uint16_t year : {uint16_t(0), uint16_t(1990), uint16_t(input.text.size() * 37)})
    lists.find(input.text, year);
  return 0;
}
