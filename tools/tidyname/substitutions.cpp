#include "substitutions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "text_input.h"

namespace tidyname {

namespace {

// Lines are read as by a 255-byte fgets buffer: a longer line comes in pieces,
// each counted as a line of its own.
constexpr int kLineBuffer = 255;

}  // namespace

LineKind parseSubstitutionLine(const char* line, std::string& fromText, std::string& toText) {
  if (line[0] == ';') return LineKind::Skipped;
  const char* quotes[4];
  int count = 0;
  for (const char* p = line; *p; ++p) {
    if (*p != '"') continue;
    if (count < 4) quotes[count] = p;
    ++count;
  }
  if (count == 0) return LineKind::Skipped;
  if (count != 4) return LineKind::Malformed;
  // The '=' is looked for outside the quoted texts, in front of the first one
  // or between the two; everything else out there is ignored. A line whose
  // only '=' stands inside a text or behind the second text is refused.
  const bool equalsInFront = std::memchr(line, '=', size_t(quotes[0] - line)) != nullptr;
  const bool equalsBetween = std::memchr(quotes[1], '=', size_t(quotes[2] - quotes[1])) != nullptr;
  if (!equalsInFront && !equalsBetween) return LineKind::Malformed;
  fromText.assign(quotes[0] + 1, quotes[1]);
  toText.assign(quotes[2] + 1, quotes[3]);
  return LineKind::Pair;
}

bool loadSubstitutions(const std::string& path, const char* shownName, SubstitutionList& list) {
  FILE* file = gamebase::openSideFile(path, "r");
  if (!file) {
    std::fprintf(stderr, "Cannot open file %s!\n", shownName);
    return false;
  }
  char line[kLineBuffer];
  int lineNumber = 0;
  bool ok = true;
  try {
    Substitution entry;
    while (gamebase::readLine(file, line, kLineBuffer)) {
      ++lineNumber;
      switch (parseSubstitutionLine(line, entry.fromText, entry.toText)) {
        case LineKind::Skipped:
          continue;
        case LineKind::Malformed:
          std::fprintf(stderr, "Error line %d\n", lineNumber);
          continue;
        case LineKind::Pair:
          break;
      }
      // A replacement that holds its own pattern as a word would be replaced
      // again inside itself until the text ran out of room.
      if (containsWholeWord(entry.toText, entry.fromText)) {
        std::fprintf(stderr, "\nCircular substitution found in %s line %d\n", shownName,
                     lineNumber);
        std::fprintf(stderr, "\"%s\" is a substring of \"%s\"\n", entry.fromText.c_str(),
                     entry.toText.c_str());
        continue;
      }
      list.push_back(entry);
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Out of memory!\n");
    ok = false;
  }
  std::fclose(file);
  return ok;
}

bool loadPreferredNames(const std::string& path, gamebase::StringTable& names) {
  FILE* file = gamebase::openSideFile(path, "r");
  if (!file) return true;
  char line[kLineBuffer];
  int lines = 0;
  bool ok = true;
  static const uint16_t kPresent = 1;
  while (gamebase::readLine(file, line, kLineBuffer)) {
    ++lines;
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = 0;
    if (names.find(line)) continue;
    char* key = new (std::nothrow) char[length + 1];
    if (key) std::memcpy(key, line, length + 1);
    if (!key || !names.insert(key, &kPresent)) {
      delete[] key;
      std::fprintf(stderr, "Out of memory!\n");
      ok = false;
      break;
    }
  }
  std::fclose(file);
  if (ok) {
    std::printf("%d preferred names loaded\n", lines);
    std::fflush(stdout);  // keeps its place among the messages when both go to one log
  }
  return ok;
}

void applySubstitutions(Text& text, SubstitutionList& list, bool countUses) {
  if (!countUses) {
    for (const Substitution& s : list) replaceWholeWord(text, s.fromText, s.toText);
    return;
  }
  for (Substitution& s : list) {
    const Text before = text;
    replaceWholeWord(text, s.fromText, s.toText);
    if (text.view() != before.view()) ++s.useCount;
  }
}

bool writeUseCounts(const std::string& path, const SubstitutionList& names,
                    const SubstitutionList& places) {
  FILE* file = gamebase::openSideFile(path, "w");
  if (!file) return true;
  for (const SubstitutionList* list : {&names, &places})
    for (const Substitution& s : *list)
      std::fprintf(file, "%lu,  \"%s\",\"%s\"\n", static_cast<unsigned long>(s.useCount),
                   s.fromText.c_str(), s.toText.c_str());
  const bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    std::fprintf(stderr, "Cannot write output file %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace tidyname
