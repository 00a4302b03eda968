#include "preferred_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "string_table.h"
#include "substitutions.h"

namespace aliases {
namespace {

// A list with every way TIDYNAME's reader cuts lines: CR LF and LF ends, a
// lone CR inside a line, a CR at the end, an empty line, a zero byte, lines
// of 253 to 256 bytes (read in pieces past 254) and a last line without an
// end.
std::string awkwardList() {
  std::string text = "Smith,J\r\nJones,A\nLone\rCR,B\n\nNul,X";
  text += '\0';
  text += "hidden\nCR,End\r\r\n";
  for (size_t n : {253, 254, 255, 256, 508, 509}) {
    for (size_t k = 0; k < n; ++k) text += char('a' + (k * 7 + n) % 26);
    text += n % 2 ? "\r\n" : "\n";
  }
  text += "Long,Name";
  for (int k = 0; k < 300; ++k) text += 'x';
  text += "\nLast,Line";
  return text;
}

// The names TIDYNAME's own reader takes from `text`, through a file.
std::vector<std::string> readByTidyname(const std::string& text) {
  char name[] = "/tmp/aliases-preferred-XXXXXX";
  const std::string dir = mkdtemp(name);
  const std::string path = dir + "/players.dat";
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  gamebase::StringTable table(2, 16);
  int lines = 0;
  EXPECT_TRUE(tidyname::readPreferredNames(path, table, lines));
  std::vector<std::string> names;
  for (const char* key = table.firstKey(); key; key = table.nextKey()) names.push_back(key);
  std::filesystem::remove_all(dir);
  return names;
}

TEST(PreferredNames, CutsLinesAsTidynameReadsThem) {
  const std::string text = awkwardList();
  std::vector<std::string> ours;
  forEachListedName(text, 0, text.size(), [&](std::string_view name) {
    if (std::find(ours.begin(), ours.end(), name) == ours.end()) ours.emplace_back(name);
  });
  EXPECT_EQ(ours, readByTidyname(text));
}

TEST(PreferredNames, SharesStartBehindALineEnd) {
  const std::string text = awkwardList();
  for (unsigned parts : {1u, 2u, 3u, 7u, 40u}) {
    std::vector<std::string> whole, shared;
    forEachListedName(text, 0, text.size(), [&](std::string_view n) { whole.emplace_back(n); });
    for (unsigned k = 0; k < parts; ++k) {
      const size_t from = listShareStart(text, k, parts), to = listShareStart(text, k + 1, parts);
      ASSERT_LE(from, to);
      ASSERT_TRUE(from == 0 || text[from - 1] == '\n');
      forEachListedName(text, from, to, [&](std::string_view n) { shared.emplace_back(n); });
    }
    EXPECT_EQ(shared, whole) << parts << " parts";
  }
}

TEST(PreferredNames, FlagsTheListedNamesOnAnyThreads) {
  std::string text;
  for (int k = 0; k < 3000; ++k) text += "Name," + std::to_string(k * 3) + "\r\n";
  for (unsigned threads : {1u, 3u, 8u}) {
    gamebase::RunContext::Settings settings;
    settings.threads = threads;
    gamebase::RunContext context(settings);
    NameList names;
    for (int k = 0; k < 2000; ++k) names.add("Name," + std::to_string(k), NameGames{1, 0, 0});
    names.add("Name,", NameGames{1, 0, 0});
    names.number(context);
    const std::vector<bool> listed = listedNames(context, text, names);
    ASSERT_EQ(listed.size(), names.size());
    for (uint32_t id = 0; id < names.size(); ++id) {
      const std::string_view name = names.text(id);
      const bool expected = name.size() > 5 && std::stoi(std::string(name.substr(5))) % 3 == 0;
      EXPECT_EQ(listed[id], expected) << name << " on " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace aliases
