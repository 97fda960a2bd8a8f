#include "base/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/disk.h"
#include "base/file_error.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"

namespace base {
namespace {

namespace fs = std::filesystem;

std::optional<FileLock> try_lock(const std::vector<std::string>& paths,
                                 std::string* busy = nullptr) {
  return FileLock::try_lock(paths, real_disk(), busy);
}

class FileLockTest : public testing::Test {
 protected:
  TempDir dir_;
};

// Another holder (a second opening counts as another run) cannot take the lock until the first
// lets go, and is told which file is held; another file of the same directory is free.
TEST_F(FileLockTest, ExcludesEveryOtherHolderUntilReleased) {
  fs::create_directory("bbs");
  std::optional<FileLock> first = try_lock({"bbs/FILEAREA.CTL"});
  ASSERT_TRUE(first.has_value());
  std::string busy;
  EXPECT_FALSE(try_lock({"tavrin.log", "bbs/FILEAREA.CTL"}, &busy).has_value());
  EXPECT_EQ("bbs/FILEAREA.CTL", busy);
  EXPECT_TRUE(try_lock({"bbs/OTHER.CTL"}).has_value());
  // All or nothing: the log that was free is free again.
  EXPECT_TRUE(try_lock({"tavrin.log"}).has_value());
  first.reset();
  EXPECT_TRUE(try_lock({"bbs/FILEAREA.CTL"}).has_value());
}

// Names of one file (another spelling, a link, a second hard link in the same directory's
// lock) are one file: locked and opened once.
TEST_F(FileLockTest, NamesOfOneFileAreOneFile) {
  fs::create_directory("real");
  write_file_bytes("real/areas.ctl", "x");
  fs::create_symlink("real/areas.ctl", "FILEAREA.CTL");
  fs::create_hard_link("real/areas.ctl", "HARD.CTL");
  std::optional<FileLock> lock =
      try_lock({"real/areas.ctl", "./real//areas.ctl", "FILEAREA.CTL", "HARD.CTL"});
  ASSERT_TRUE(lock.has_value());
  EXPECT_EQ(1u, lock->files().size());
  EXPECT_EQ(&lock->file(0), &lock->file(2));
  EXPECT_EQ(&lock->file(0), &lock->file(3));
  EXPECT_FALSE(try_lock({"FILEAREA.CTL"}).has_value());
}

// A missing file is locked all the same, and made only when a writer asks for it: whole, with
// its first content.
TEST_F(FileLockTest, MissingFilesAreMadeOnlyWhenAWriterAsks) {
  std::optional<FileLock> lock = try_lock({"NEW.CTL", "GONE.CTL"});
  ASSERT_TRUE(lock.has_value());
  EXPECT_FALSE(lock->file(0).exists());
  EXPECT_FALSE(try_lock({"NEW.CTL"}).has_value());
  make_missing(lock->file(0), "%header\n", real_disk());
  EXPECT_TRUE(lock->file(0).exists());
  EXPECT_EQ("%header\n", read_file_bytes("NEW.CTL"));
  EXPECT_FALSE(fs::exists("GONE.CTL"));
}

// A reader can take any lock of the directory or of the file itself; neither holds a run off.
// The lock file can only be opened by those who may write the file.
TEST_F(FileLockTest, ReadersCannotHoldARunOff) {
  write_file_bytes("FILEAREA.CTL", "x");
  ASSERT_EQ(0, ::chmod("FILEAREA.CTL", 0644));
  {
    const std::optional<FileLock> held = try_lock({"FILEAREA.CTL"});
    ASSERT_TRUE(held.has_value());
    struct stat st {};
    ASSERT_EQ(0, ::stat("FILEAREA.CTL.tavr-lock", &st));
    EXPECT_EQ(0200u, st.st_mode & 07777);
  }
  // Let go, the lock file is gone again.
  EXPECT_FALSE(fs::exists("FILEAREA.CTL.tavr-lock"));

  const UniqueFd dir(::open(".", O_RDONLY | O_DIRECTORY));
  ASSERT_EQ(0, ::flock(dir.get(), LOCK_EX));
  const UniqueFd file(::open("FILEAREA.CTL", O_RDONLY));
  ASSERT_EQ(0, ::flock(file.get(), LOCK_EX));
  struct flock read_lock {};
  read_lock.l_type = F_RDLCK;
  ASSERT_EQ(0, ::fcntl(file.get(), F_OFD_SETLK, &read_lock));
  EXPECT_TRUE(try_lock({"FILEAREA.CTL"}).has_value());
}

// A run killed while it holds the lock leaves nothing behind: the next run takes it at once.
TEST_F(FileLockTest, KilledHolderLeavesNoLockBehind) {
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::optional<FileLock> lock = try_lock({"FILEAREA.CTL"});
    if (!lock) ::_exit(1);
    [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(1, ::read(ready[0], &c, 1));
  EXPECT_FALSE(try_lock({"FILEAREA.CTL"}).has_value());
  ASSERT_EQ(0, ::kill(pid, SIGKILL));
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  EXPECT_TRUE(try_lock({"FILEAREA.CTL"}).has_value());
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(FileLockTest, RefusalsEndByTheFileErrorRule) {
  write_file_bytes("PROTECTED.CTL", "x");
  ASSERT_EQ(0, ::chmod("PROTECTED.CTL", 0444));
  fs::create_directory("DIR.CTL");
  ASSERT_EQ(0, ::mkfifo("FIFO.CTL", 0666));
  const struct {
    const char* path;
    int error;
  } kCases[] = {
      {"nowhere/FILEAREA.CTL", 3},
      // Write-protected by the sysop: refused even as root.
      {"PROTECTED.CTL", 5},
      // Never written: a directory or a FIFO (whose opening would wait for a reader).
      {"DIR.CTL", 5},
      {"FIFO.CTL", 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.error, error_of([&] { try_lock({c.path}); }));
  }
  EXPECT_EQ("x", read_file_bytes("PROTECTED.CTL"));
}

}  // namespace
}  // namespace base
