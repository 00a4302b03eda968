#include "file_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <unordered_set>
#include <vector>

namespace gamebase {

namespace {

// lstat does not follow links, so a symbolic link with a missing target still counts as an exact
// match.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i)
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  return a[i] == 0 && i == b.size();
}

// The entry of `dir` whose name equals `part` without regard to case; the
// smallest in byte order when several do, so the choice does not depend on
// the order in which the directory lists them.
bool findEntry(const std::string& dir, const std::string& part, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return false;
  bool any = false;
  while (struct dirent* e = ::readdir(d)) {
    if (!equalIgnoringCase(e->d_name, part)) continue;
    // `any` guards the first comparison, since `found` means nothing until one entry has matched.
    if (!any || found > e->d_name) found = e->d_name;
    any = true;
  }
  ::closedir(d);
  return any;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void upperCaseAscii(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

std::string resolveCaseInsensitive(const std::string& path) {
  if (path.empty() || exists(path)) return path;
  std::string result;
  size_t pos = 0;
  if (path[0] == '/') {
    result = "/";
    pos = 1;
  }
  bool matching = true;
  // `<=` admits one last empty part after a trailing '/', so "a/" keeps its slash.
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    // Taken before the '/' is added; an empty result means a relative path, searched from ".".
    std::string dir = result.empty() ? "." : result;
    if (!result.empty() && result.back() != '/') result += '/';
    if (part.empty() || part == "." || part == "..") {
      result += part;
    } else {
      std::string found;
      if (matching && !exists(result + part) && findEntry(dir, part, found)) {
        result += found;
      } else {
        result += part;
        // Nothing can exist below a missing part, so later parts are copied without searching
        // directories.
        if (!exists(result)) matching = false;
      }
    }
    pos = end + 1;
  }
  return result;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
  // The usual walk with one point to go back to: the last '*' seen and the
  // byte of the name it has taken up to, so that a pattern costs at most
  // its length times the name's, never more.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || foldAscii(pattern[p]) == foldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool hasPattern(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.find_first_of("*?") != std::string_view::npos;
}

std::vector<std::string> matchFolderEntries(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string part = path.substr(folder.size());
  const std::string onDisk = folder.empty() ? "." : resolveCaseInsensitive(folder);
  std::vector<std::string> names;
  DIR* d = ::opendir(onDisk.c_str());
  if (!d) return names;
  const bool hidden = !part.empty() && part[0] == '.';
  while (struct dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name[0] == '.' && !hidden) continue;
    if (matchesPattern(part, name)) names.emplace_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  // In byte order the first of names alike but for letter case is met
  // first; the later ones are dropped.
  std::unordered_set<std::string> taken;
  std::vector<std::string> matches;
  for (const std::string& name : names) {
    std::string upper = name;
    upperCaseAscii(upper);
    if (!taken.insert(std::move(upper)).second) continue;
    matches.push_back(folder + name);
  }
  return matches;
}

std::string executableDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return ".";
  std::string exe(buffer.data(), size_t(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

}  // namespace gamebase
