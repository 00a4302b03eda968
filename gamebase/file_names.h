// Names on disk. The databases and side files come from a system whose file
// names ignore letter case, so every part of a path is matched on disk without
// regard to ASCII case, an exact match first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gamebase {

/// Returns the path on disk that `path` names when each of its parts is
/// matched without regard to ASCII letter case (an exact match first, then
/// the first case-insensitive match in byte order). Parts that match nothing
/// are kept as given, so the result names a new file where none exists.
std::string resolveCaseInsensitive(const std::string& path);

/// True when both paths name one existing file (the same file reached by two
/// names counts too).
bool sameFile(const std::string& a, const std::string& b);

/// True when `path` names something on disk (a file or a folder; a symbolic
/// link by what it points at).
bool fileExists(const std::string& path);

/// True when `name` matches `pattern`, where '*' stands for any run of bytes
/// (none too) and '?' for any one byte; ASCII letters match without regard to
/// case, every other byte only itself (no brackets, no escapes).
bool matchesPattern(std::string_view pattern, std::string_view name);

/// True when the last part of `path` (behind its last '/') holds '*' or '?'.
bool hasPattern(std::string_view path);

/// The entries of the folder of `path` (its parts before the last '/', found
/// on disk as resolveCaseInsensitive finds them; the current folder when
/// there are none) whose names match the last part of `path` (see
/// matchesPattern), each with the folder part of `path` as given in front, in
/// byte order of the entry names. Entries whose names start with '.' match
/// only a last part that starts with '.' too ("." and ".." never). Of names
/// that upper-case to the same text only the first is taken: they name one
/// database. Empty when nothing matches or the folder cannot be read.
std::vector<std::string> matchFolderEntries(const std::string& path);

/// Upper-cases the ASCII letters a..z of `text` in place.
void upperCaseAscii(std::string& text);

/// The directory that holds the running executable, without a trailing '/'
/// ("." when it cannot be found).
std::string executableDirectory();

}  // namespace gamebase
