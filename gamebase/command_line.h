// The parts of the command line every program reads alike: the answers to
// "-h", "--help" and "--version", the refusal of a mistyped switch by a run
// that would change databases in place, and the file patterns in database
// names that no shell expanded.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gamebase {

/// A program's usage text, printed to the stream given.
using UsagePrinter = void (*)(FILE*);

/// The arguments behind the program's name, as main receives them.
inline std::span<const char* const> argumentsOf(int argc, char** argv) {
  return {argv + 1, argc > 1 ? size_t(argc - 1) : 0};
}

/// The suite's version, as the build sets it ("1.0.0").
const char* suiteVersion();

/// For a command line of exactly one argument that is "-h" or "--help":
/// prints the usage text to standard output; for "--version": prints
/// "NAME (gamebase suite) VERSION\n" with `name`. Returns the exit status then
/// (0; 1 when standard output could not be written). Any other command line
/// gets nothing, to be read as usual.
std::optional<int> answerHelpOrVersion(int argc, char** argv, const char* name,
                                       UsagePrinter printUsage);

/// True when the games file of the database `name` exists, named and found
/// on disk as GameDatabase::open names and finds it.
bool databaseExists(const std::string& name);

/// The first of `args` that begins with '-' and names no existing database
/// (a mistyped or misplaced switch where database names stand); nullptr when
/// there is none.
const char* findStraySwitch(std::span<const char* const> args);

/// Prints "Unknown option: \"ARG\"\n" and then the usage text to standard
/// error; returns 1, the exit status of the refused run.
int refuseOption(const char* arg, UsagePrinter printUsage);

/// For a program that changes its databases in place unless its first
/// argument is the practice switch ("-practice" in any letter case): when
/// the run is a real one and an argument is a stray switch (see
/// findStraySwitch), refuses it (see refuseOption) and returns the exit
/// status; otherwise returns nothing, and the run goes on.
std::optional<int> refuseStraySwitchOfRealRun(int argc, char** argv, UsagePrinter printUsage);

/// The database names that the database-name argument `arg` stands for: when
/// its last part holds '*' or '?' and no database of that very name exists
/// (a pattern the shell left as typed), the entries its pattern matches (see
/// matchFolderEntries); otherwise, and when the pattern matches nothing, the
/// argument itself.
std::vector<std::string> expandDatabaseName(const std::string& arg);

/// The database names that `args` stand for, each expanded as
/// expandDatabaseName expands it, in order.
std::vector<std::string> expandDatabaseNames(std::span<const char* const> args);

}  // namespace gamebase
