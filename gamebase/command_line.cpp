#include "command_line.h"

#include <string_view>

#include "console.h"
#include "file_names.h"
#include "game_database.h"

#ifndef GAMEBASE_SUITE_VERSION
#error "The build sets GAMEBASE_SUITE_VERSION to the suite's version"
#endif

namespace gamebase {

const char* suiteVersion() { return GAMEBASE_SUITE_VERSION; }

std::optional<int> answerHelpOrVersion(int argc, char** argv, const char* name,
                                       UsagePrinter printUsage) {
  if (argc != 2) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg == "-h" || arg == "--help")
    printUsage(stdout);
  else if (arg == "--version")
    std::printf("%s (gamebase suite) %s\n", name, suiteVersion());
  else
    return std::nullopt;
  return standardOutputWritten() ? 0 : 1;
}

bool databaseExists(const std::string& name) {
  return fileExists(resolveCaseInsensitive(databaseFileNames(name).games));
}

const char* findStraySwitch(std::span<const char* const> args) {
  for (const char* arg : args)
    if (arg[0] == '-' && !databaseExists(arg)) return arg;
  return nullptr;
}

int refuseOption(const char* arg, UsagePrinter printUsage) {
  std::fprintf(stderr, "Unknown option: \"%s\"\n", arg);
  printUsage(stderr);
  return 1;
}

std::vector<std::string> expandDatabaseName(const std::string& arg) {
  if (hasPattern(arg) && !databaseExists(arg)) {
    std::vector<std::string> matches = matchFolderEntries(arg);
    if (!matches.empty()) return matches;
  }
  return {arg};
}

std::optional<int> refuseStraySwitchOfRealRun(int argc, char** argv, UsagePrinter printUsage) {
  if (argc < 2 || isPracticeSwitch(argv[1])) return std::nullopt;
  if (const char* stray = findStraySwitch(argumentsOf(argc, argv)))
    return refuseOption(stray, printUsage);
  return std::nullopt;
}

std::vector<std::string> expandDatabaseNames(std::span<const char* const> args) {
  std::vector<std::string> names;
  for (const char* arg : args)
    for (std::string& name : expandDatabaseName(arg)) names.push_back(std::move(name));
  return names;
}

}  // namespace gamebase
