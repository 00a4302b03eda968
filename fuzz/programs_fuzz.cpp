// Whole programs run in process on a database made of the fuzzer's bytes.
// The first byte picks the program and its arguments, the rest is the
// database (see splitDatabase). Whatever the bytes, a program must end with
// status 0 or 1, leave a database it only reads byte for byte as it was,
// change one it patches only inside the headers of games it can locate,
// and, when it ends with status 0 after writing a database, leave a
// complete, well-formed one.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "grader.h"
#include "run_context.h"
#include "headcsv.h"
#include "lineup.h"
#include "mender.h"
#include "oddsgap.h"
#include "opensum.h"
#include "pickgame.h"
#include "run_context.h"
#include "shearer.h"
#include "tallier.h"
#include "tidyname.h"
#include "twinhunt.h"
#include "veriseal.h"

namespace {

using fuzzing::fail;

struct Invocation {
  int (*run)(gamebase::RunContext&, int, char**);
  std::vector<std::string> args;  // after the program name
  bool patchesInPlace;
  const char* output;  // the database it writes, or null
};

const std::vector<Invocation>& invocations() {
  static const std::vector<Invocation> list = {
      {veriseal::run, {"-practice", "fuzz"}, false, nullptr},
      {veriseal::run, {"fuzz"}, true, nullptr},
      {tidyname::run, {"fuzz", "-practice"}, false, nullptr},
      {tidyname::run, {"fuzz"}, false, "TIDYNAME"},
      {twinhunt::run, {"radical", "fuzz", "-p"}, false, nullptr},
      {twinhunt::run, {"liberal", "fuzz"}, true, nullptr},
      {twinhunt::run, {"conservative", "fuzz", "-v"}, true, nullptr},
      {lineup::run, {"fuzz"}, false, "LINEUP"},
      {lineup::run, {"fuzz", "ewBsYrL"}, false, "LINEUP"},
      {pickgame::run, {"-year=1900-2100", "-elo=0-9999", "fuzz"}, false, "PICKGAME"},
      {pickgame::run, {"-name=a", "-source=e", "-eco=A00-E99", "-delete", "fuzz"}, true, "PICKGAME"},
      {shearer::run, {"fuzz"}, false, "SHEARER"},
      {shearer::run,
       {"-variations", "-comments", "-annotator", "-deleted", "-startpos", "-line", "-eco", "fuzz"},
       false, "SHEARER"},
      {grader::run, {"-practice", "fuzz"}, false, nullptr},
      {grader::run, {"fuzz"}, true, nullptr},
      {mender::run, {"fuzz"}, true, nullptr},
      {tallier::run, {"fuzz", "-limit=3"}, false, nullptr},
      {opensum::run, {"fuzz"}, false, nullptr},
      {opensum::run, {"-player=a", "fuzz"}, false, nullptr},
      {oddsgap::run, {"fuzz"}, false, nullptr},
      {headcsv::run, {"fuzz"}, false, nullptr},
      {headcsv::run, {"-raw", "fuzz"}, false, nullptr},
  };
  return list;
}

// Small side files of every program, in the scratch folder; the switches of
// TIDYNAME (all on) sit beside the fuzzer, where it looks for them.
void writeSideFiles() {
  fuzzing::writeFile("grader.dat", "\"Kasparov,G\"\n1990 2800\n1991 2805\n\n\"Karpov,A\"\n1990 2730\n\n");
  fuzzing::writeFile("mender.dat", "2600\nKasparov\n; comment\nKarpov\n");
  fuzzing::writeFile("TWINHUNT.CFG", "VariationBonus=5\nEloBonus=-3\n");
  fuzzing::writeFile("namesub.dat", "\"Kasparow\" = \"Kasparov\"\n\"Gary\" = \"G\"\n");
  fuzzing::writeFile("placesub.dat", "\"Moskau\" = \"Moscow\"\n");
  fuzzing::writeFile("players.dat", "Kasparov,Garry\nSmith,John\n");
}

// One run context for every input, as a program has one for its run: three
// threads, chosen, so that even small databases are scanned on several.
gamebase::RunContext& runContext() {
  static gamebase::RunContext context([] {
    gamebase::RunContext::Settings settings;
    settings.threads = 3;
    settings.threadsChosen = true;
    settings.threadsEndWithProcess = true;
    return settings;
  }());
  return context;
}

std::vector<char*> argumentVector(std::vector<std::string>& strings) {
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchFolder();
  writeSideFiles();
  // Report tables go nowhere; a closed standard output would fail every run.
  if (!std::freopen("/dev/null", "w", stdout)) fail("cannot send standard output to /dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Invocation& call = invocations()[data[0] % invocations().size()];
  const fuzzing::DatabaseFiles files = fuzzing::splitDatabase(data + 1, size - 1);
  fuzzing::writeDatabase("FUZZ", files);
  if (call.output) {
    std::remove((std::string(call.output) + ".CBF").c_str());
    std::remove((std::string(call.output) + ".CBI").c_str());
  }

  std::vector<uint32_t> windows;
  {
    gamebase::GameDatabase db;
    if (db.open("FUZZ", gamebase::Access::Read, gamebase::Visits::InOrder)) windows = fuzzing::locatedHeaderOffsets(db);
  }

  std::vector<std::string> strings = {"PROGRAM"};
  strings.insert(strings.end(), call.args.begin(), call.args.end());
  std::vector<char*> argv = argumentVector(strings);
  const int status = call.run(runContext(), int(strings.size()), argv.data());
  std::fflush(stdout);

  if (status != 0 && status != 1) fail("exit status other than 0 or 1");
  if (fuzzing::readFile("FUZZ.CBI") != files.index) fail("the index file changed");
  const fuzzing::Bytes games = fuzzing::readFile("FUZZ.CBF");
  if (call.patchesInPlace)
    fuzzing::checkChangedOnlyHeaders(files.games, games, windows);
  else if (games != files.games)
    fail("a database that is only read changed");
  if (call.output && status == 0) {
    const std::string name = call.output;
    struct stat st;
    if (::stat((name + ".CBF").c_str(), &st) == 0)
      fuzzing::checkWrittenDatabase(name + ".CBF", name + ".CBI");
  }
  return 0;
}
