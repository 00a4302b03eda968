#include "output_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using OldBytes = gamebase::OutputFile::OldBytes;

Bytes slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Bytes that differ from place to place, so that a piece written in the
// wrong place shows.
Bytes pattern(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + seed * 13 + i / 251) & 0xFF);
  return b;
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gamebase-output-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// Writes of every kind (small ones through the buffer, large ones straight
// through, at page boundaries and not, one long enough to go in several
// pieces, and after a flush that leaves the position off a page boundary), over an old file that is longer, shorter or
// absent: the file holds exactly the bytes written, as an emptied one would.
TEST_F(OutputFileTest, OverwrittenFileHoldsExactlyTheNewBytes) {
  const std::vector<size_t> pieces = {10, 70000, 3, 4096, 65536, 1 << 20, 5, (17 << 20) + 123, 200000, 17};
  Bytes expected;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Bytes piece = pattern(pieces[k], unsigned(k));
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  struct Case {
    const char* name;
    size_t oldSize;  // SIZE_MAX: no old file
  } cases[] = {{"longer", expected.size() + 300000},
               {"shorter", 5000},
               {"same", expected.size()},
               {"absent", SIZE_MAX},
               {"empty", 0}};
  for (const Case& c : cases) {
    for (OldBytes old : {OldBytes::Cut, OldBytes::Overwrite}) {
      SCOPED_TRACE(std::string(c.name) + (old == OldBytes::Cut ? " cut" : " overwritten"));
      const std::string file = path("OUT");
      std::filesystem::remove(file);
      if (c.oldSize != SIZE_MAX) put(file, Bytes(c.oldSize, 0xEE));
      gamebase::OutputFile out;
      ASSERT_TRUE(out.create(file, old));
      EXPECT_EQ(out.holdsOldBytes(), old == OldBytes::Overwrite && c.oldSize != SIZE_MAX &&
                                         c.oldSize != 0);
      for (size_t k = 0; k < pieces.size(); ++k) {
        const Bytes piece = pattern(pieces[k], unsigned(k));
        out.write(piece.data(), piece.size());
        if (k == 2) {
          ASSERT_TRUE(out.flush());
        }
        if (k == 6) out.startSync();
      }
      ASSERT_TRUE(out.sync());
      EXPECT_FALSE(out.holdsOldBytes());
      ASSERT_TRUE(out.close());
      EXPECT_EQ(slurp(file), expected);
    }
  }
}

// A file overwritten in place and closed without a sync (a run that ends
// early) is cut behind what was written as well; one written over with
// nothing is left empty, as it would have been emptied at once.
TEST_F(OutputFileTest, CloseCutsTheOldBytesBehindTheNewOnes) {
  put(path("A"), Bytes(100000, 0xEE));
  put(path("B"), Bytes(100000, 0xEE));
  {
    gamebase::OutputFile a;
    ASSERT_TRUE(a.create(path("A"), OldBytes::Overwrite));
    const Bytes piece = pattern(70000, 1);
    a.write(piece.data(), piece.size());
    gamebase::OutputFile b;
    ASSERT_TRUE(b.create(path("B"), OldBytes::Overwrite));
  }
  EXPECT_EQ(slurp(path("A")), pattern(70000, 1));
  EXPECT_TRUE(slurp(path("B")).empty());
}

// A write that fails (the file may not grow past a limit) leaves the file
// holding the bytes that reached it and nothing of the old content, as an
// emptied file would.
TEST_F(OutputFileTest, FailedWriteLeavesWhatReachedTheFile) {
  const std::string file = path("OUT");
  for (OldBytes old : {OldBytes::Cut, OldBytes::Overwrite}) {
    SCOPED_TRACE(old == OldBytes::Cut ? "cut" : "overwritten");
    put(file, Bytes(6000, 0xEE));
    pid_t pid = fork();
    if (pid == 0) {
      struct rlimit limit = {8192, 8192};
      setrlimit(RLIMIT_FSIZE, &limit);
      gamebase::OutputFile out;
      if (!out.create(file, old)) _exit(2);
      const Bytes piece = pattern(70000, 3);
      out.write(piece.data(), piece.size());
      const bool synced = out.sync();
      _exit(out.close() || synced ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const Bytes written = slurp(file);
    const Bytes piece = pattern(70000, 3);
    EXPECT_EQ(written, Bytes(piece.begin(), piece.begin() + 8192));
  }
}

}  // namespace
