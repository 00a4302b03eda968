#include "side_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whatever an earlier run left (nothing, more, less, the same length), the
// file holds exactly the new contents once closed.
TEST(SideOutput, HoldsExactlyTheNewContents) {
  char name[] = "/tmp/gamebase-side-XXXXXX";
  const std::string dir = mkdtemp(name);
  const std::string path = dir + "/REPORT.OUT";
  const std::string contents = "pair 1 and 2\npair 7 and 9\n";
  const char* earlier[] = {nullptr, "", "short", "an earlier report, longer than the new one\n",
                           "same length as new contents"};
  for (const char* old : earlier) {
    std::filesystem::remove(path);
    if (old) std::ofstream(path, std::ios::binary) << old;
    gamebase::SideOutput out = gamebase::openSideOutput(path);
    ASSERT_NE(out.file, nullptr);
    std::fputs(contents.c_str(), out.file);
    EXPECT_TRUE(gamebase::closeSideOutput(out));
    EXPECT_EQ(out.file, nullptr);
    EXPECT_EQ(slurp(path), contents) << (old ? old : "(no file)");
  }
  std::filesystem::remove_all(dir);
}

// Two files can be written at once only when the first is a regular file
// of its own: not the file the other writes to (also when reached through
// another descriptor), and not a pipe.
}  // namespace
