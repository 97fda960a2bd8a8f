#include "base/file_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/file_error.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"

namespace base {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public testing::Test {
 protected:
  TempDir dir_;
};

// Another holder (a second descriptor counts as another run) cannot take the lock until the
// first lets go; every file of a directory shares its directory's lock.
TEST_F(FileLockTest, ExcludesEveryOtherHolderUntilReleased) {
  fs::create_directory("bbs");
  std::optional<FileLock> first = FileLock::try_directories_of({"bbs/FILEAREA.CTL"});
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(FileLock::try_directories_of({"bbs/FILEAREA.CTL"}).has_value());
  EXPECT_FALSE(FileLock::try_directories_of({"bbs/OTHER.CTL"}).has_value());
  EXPECT_TRUE(FileLock::try_directories_of({"tavrin.log"}).has_value());  // another directory
  first.reset();
  EXPECT_TRUE(FileLock::try_directories_of({"bbs/FILEAREA.CTL"}).has_value());
}

// The control file and the log in one directory are one lock, taken once; in two directories,
// all or nothing.
TEST_F(FileLockTest, SeveralFilesTakeEachDirectoryOnceAndAllOrNothing) {
  fs::create_directory("bbs");
  fs::create_directory("logs");
  EXPECT_TRUE(FileLock::try_directories_of({"bbs/A.CTL", "bbs/tavrin.log", "./bbs/B.CTL"}).has_value());

  std::optional<FileLock> logs = FileLock::try_directories_of({"logs/tavrin.log"});
  ASSERT_TRUE(logs.has_value());
  EXPECT_FALSE(FileLock::try_directories_of({"bbs/A.CTL", "logs/tavrin.log"}).has_value());
  // The directory that was free is free again.
  EXPECT_TRUE(FileLock::try_directories_of({"bbs/A.CTL"}).has_value());
}

// A control file reached through a link is written in its target's directory: that is the lock.
TEST_F(FileLockTest, LinkLeadsToTheTargetsDirectory) {
  fs::create_directory("real");
  std::ofstream("real/areas.ctl") << "x";
  fs::create_symlink("real/areas.ctl", "FILEAREA.CTL");
  std::optional<FileLock> held = FileLock::try_directories_of({"real/areas.ctl"});
  ASSERT_TRUE(held.has_value());
  EXPECT_FALSE(FileLock::try_directories_of({"FILEAREA.CTL"}).has_value());
}

// A run killed while it holds the lock leaves nothing behind: the next run takes it at once.
TEST_F(FileLockTest, KilledHolderLeavesNoLockBehind) {
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::optional<FileLock> lock = FileLock::try_directories_of({"FILEAREA.CTL"});
    if (!lock) ::_exit(1);
    [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(1, ::read(ready[0], &c, 1));
  EXPECT_FALSE(FileLock::try_directories_of({"FILEAREA.CTL"}).has_value());
  ASSERT_EQ(0, ::kill(pid, SIGKILL));
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  EXPECT_TRUE(FileLock::try_directories_of({"FILEAREA.CTL"}).has_value());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(FileLockTest, MissingDirectoryEndsByTheFileErrorRule) {
  EXPECT_EQ(3, error_of([] { FileLock::try_directories_of({"nowhere/FILEAREA.CTL"}); }));
}

}  // namespace
}  // namespace base
