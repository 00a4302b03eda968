// Names on disk. The databases and side files come from a system whose file
// names ignore letter case, so every part of a path is matched on disk without
// regard to ASCII case, an exact match first.
#pragma once

#include <string>

namespace gamebase {

/// Returns the path on disk that `path` names when each of its parts is
/// matched without regard to ASCII letter case (an exact match first, then
/// the first case-insensitive match in byte order). Parts that match nothing
/// are kept as given, so the result names a new file where none exists.
std::string resolveCaseInsensitive(const std::string& path);

/// True when both paths name one existing file (the same file reached by two
/// names counts too).
bool sameFile(const std::string& a, const std::string& b);

/// Upper-cases the ASCII letters a..z of `text` in place.
void upperCaseAscii(std::string& text);

/// The directory that holds the running executable, without a trailing '/'
/// ("." when it cannot be found).
std::string executableDirectory();

}  // namespace gamebase
