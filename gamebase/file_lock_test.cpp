#include "file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mapped_file.h"
#include "output_file.h"
#include "side_output.h"

namespace {

using gamebase::FileLock;
using gamebase::FileRole;
using gamebase::LockOutcome;
using gamebase::LockRecord;

const char* nameOf(FileRole role) {
  return role == FileRole::Reader ? "reader" : role == FileRole::Writer ? "writer" : "output";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/gamebase-lock-XXXXXX";
    dir_ = mkdtemp(name);
    path_ = dir_ + "/DB.CBF";
    std::ofstream(path_, std::ios::binary) << "precious bytes";
  }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
    std::filesystem::remove_all(dir_);
  }
  // A new opening of the file, with the access `role` needs.
  int openFor(FileRole role) {
    const int flags = role == FileRole::Reader ? O_RDONLY
                      : role == FileRole::Writer ? O_RDWR
                                                 : O_WRONLY;
    const int fd = ::open(path_.c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }
  std::string dir_, path_;
  std::vector<int> fds_;
};

// Who is admitted beside whom, for a holder of this program and one of
// another (a record of its own); a refusal names whose lock was in the way,
// and leaves nothing held: once the holder is gone, an output (which
// nothing may hold against) is admitted.
TEST_F(FileLockTest, AdmitsReadersBesideAWriterAndNothingElseBesideOthers) {
  const struct {
    FileRole held;
    FileRole wanted;
    bool admitted;
  } cases[] = {
      {FileRole::Reader, FileRole::Reader, true},  {FileRole::Reader, FileRole::Writer, false},
      {FileRole::Reader, FileRole::Output, false}, {FileRole::Writer, FileRole::Reader, true},
      {FileRole::Writer, FileRole::Writer, false}, {FileRole::Writer, FileRole::Output, false},
      {FileRole::Output, FileRole::Reader, false}, {FileRole::Output, FileRole::Writer, false},
      {FileRole::Output, FileRole::Output, false},
  };
  for (const auto& c : cases) {
    for (bool sameProgram : {true, false}) {
      SCOPED_TRACE(std::string(nameOf(c.wanted)) + " beside a " + nameOf(c.held) +
                   (sameProgram ? " of this program" : " of another"));
      LockRecord ours, theirs;
      FileLock holder(sameProgram ? ours : theirs);
      ASSERT_EQ(holder.take(openFor(c.held), c.held), LockOutcome::Held);
      FileLock arriving(ours);
      const LockOutcome refused =
          sameProgram ? LockOutcome::HeldByThisProgram : LockOutcome::HeldByAnotherProgram;
      EXPECT_EQ(arriving.take(openFor(c.wanted), c.wanted),
                c.admitted ? LockOutcome::Held : refused);
      EXPECT_EQ(arriving.held(), c.admitted);
      arriving.release();
      holder.release();
      FileLock after(ours);
      EXPECT_EQ(after.take(openFor(FileRole::Output), FileRole::Output), LockOutcome::Held);
    }
  }
}

// A reader admitted beside a writer still keeps a second writer out, and
// keeps the file from any writer once the first one is gone.
TEST_F(FileLockTest, AReaderBesideAWriterStillKeepsWritersOut) {
  LockRecord first, reading, second;
  FileLock writer(first), reader(reading), other(second);
  ASSERT_EQ(writer.take(openFor(FileRole::Writer), FileRole::Writer), LockOutcome::Held);
  ASSERT_EQ(reader.take(openFor(FileRole::Reader), FileRole::Reader), LockOutcome::Held);
  EXPECT_EQ(other.take(openFor(FileRole::Writer), FileRole::Writer),
            LockOutcome::HeldByAnotherProgram);
  writer.release();
  EXPECT_EQ(other.take(openFor(FileRole::Writer), FileRole::Writer),
            LockOutcome::HeldByAnotherProgram);
  reader.release();
  EXPECT_EQ(other.take(openFor(FileRole::Writer), FileRole::Writer), LockOutcome::Held);
}

// The library's own openings take these locks: two openings in this
// program exclude each other without naming another program, a holder of
// another program is named, and a refused output leaves the file intact.
TEST_F(FileLockTest, MappedAndOutputFilesTakeTheLocksAndTellWhoseWasInTheWay) {
  for (bool sameProgram : {true, false}) {
    SCOPED_TRACE(sameProgram ? "held by this program" : "held by another");
    LockRecord theirs;
    gamebase::MappedFile ownWriter;
    FileLock foreignWriter(theirs);
    if (sameProgram) ASSERT_TRUE(ownWriter.open(path_, gamebase::Access::ReadWrite, gamebase::Visits::InOrder));
    else ASSERT_EQ(foreignWriter.take(openFor(FileRole::Writer), FileRole::Writer), LockOutcome::Held);

    gamebase::MappedFile writer, reader;
    EXPECT_FALSE(writer.open(path_, gamebase::Access::ReadWrite, gamebase::Visits::InOrder));
    EXPECT_EQ(writer.refusedByAnotherProgram(), !sameProgram);
    EXPECT_TRUE(reader.open(path_, gamebase::Access::Read, gamebase::Visits::InOrder));
    reader.close();

    gamebase::OutputFile output;
    EXPECT_FALSE(output.create(path_));
    EXPECT_EQ(output.refusedByAnotherProgram(), !sameProgram);
    gamebase::SideOutput side = gamebase::openSideOutput(path_);
    EXPECT_EQ(side.file, nullptr);
    EXPECT_EQ(side.refusedByAnotherProgram, !sameProgram);
    EXPECT_EQ(slurp(path_), "precious bytes");

    // Gone, the holder keeps nobody out.
    ownWriter.close();
    foreignWriter.release();
    EXPECT_TRUE(writer.open(path_, gamebase::Access::ReadWrite, gamebase::Visits::InOrder));
    EXPECT_FALSE(writer.refusedByAnotherProgram());
  }
}

// An output being written keeps readers out until it is closed; a side
// output too.
TEST_F(FileLockTest, AnOutputKeepsReadersOutUntilClosed) {
  gamebase::MappedFile reader;
  {
    gamebase::OutputFile output;
    ASSERT_TRUE(output.create(path_, gamebase::OutputFile::OldBytes::Overwrite));
    EXPECT_FALSE(reader.open(path_, gamebase::Access::Read, gamebase::Visits::InOrder));
    output.write("new", 3);
    EXPECT_TRUE(output.close());
  }
  EXPECT_TRUE(reader.open(path_, gamebase::Access::Read, gamebase::Visits::InOrder));
  reader.close();
  gamebase::SideOutput side = gamebase::openSideOutput(path_);
  ASSERT_NE(side.file, nullptr);
  EXPECT_FALSE(reader.open(path_, gamebase::Access::Read, gamebase::Visits::InOrder));
  std::fputs("report", side.file);
  EXPECT_TRUE(gamebase::closeSideOutput(side));
  EXPECT_TRUE(reader.open(path_, gamebase::Access::Read, gamebase::Visits::InOrder));
}

}  // namespace
