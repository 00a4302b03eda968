// mender.dat: the lowest rating and the covered names loaded, then tried on
// the text behind the file.
#include <cstdio>
#include <string>

#include "console.h"
#include "covered_names.h"
#include "fuzz_support.h"
#include "mender.h"
#include "side_split.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::SideInput input = fuzzing::splitSideInput(data, size);
  if (input.file.empty()) return 0;
  FILE* file = fmemopen(const_cast<char*>(input.file.data()), input.file.size(), "rb");
  if (!file) fuzzing::fail("fmemopen");
  mender::CoveredNames covered;
  const mender::LoadResult result = mender::loadCoveredNames(file, covered);
  std::fclose(file);
  if (result != mender::LoadResult::Loaded) return 0;
  if (covered.lowestRating == 0) fuzzing::fail("a limit of 0 loaded");
  for (const std::string& name : covered.names)
    if (name.empty() || name.size() > 78) fuzzing::fail("a name line of impossible length");
  gamebase::GameHeader header;
  header.setWhiteElo(2700);
  header.setBlackElo(2500);
  gamebase::PlayerNames names;
  if (gamebase::splitPlayers(input.text, names)) {
    const mender::GameCheck check = mender::checkGame(covered, header, names);
    std::string line;
    mender::appendReportLine(line, 0, check.white, input.text);
    mender::appendReportLine(line, 0, check.black, input.text);
  }
  return 0;
}
