#include "base/fs/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/test/accounts.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"

namespace base::fs {
namespace {

namespace stdfs = std::filesystem;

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
  stdfs::create_directory("bbs");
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
  stdfs::create_directory("real");
  write_file_bytes("real/areas.ctl", "x");
  stdfs::create_symlink("real/areas.ctl", "FILEAREA.CTL");
  stdfs::create_hard_link("real/areas.ctl", "HARD.CTL");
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
  EXPECT_FALSE(stdfs::exists("GONE.CTL"));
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
  EXPECT_FALSE(stdfs::exists("FILEAREA.CTL.tavr-lock"));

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
  stdfs::create_directory("DIR.CTL");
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

// Runs `body` in a child process as `uid` (with the BBS's group 1234 where `in_group`), which
// holds what it took until it is killed. The child's pid once it holds it; -1 when it failed.
pid_t hold_as(uid_t uid, bool in_group, const std::function<bool()>& body) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    if (!become_user(uid, uid, in_group ? std::vector<gid_t>{1234} : std::vector<gid_t>{}))
      ::_exit(120);
    if (!body()) ::_exit(1);
    [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char r = 0;
  const bool held = ::read(ready[0], &r, 1) == 1;
  ::close(ready[0]);
  if (held) return pid;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return -1;
}

void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Files another account put at the lock file's name: a second name of a precious file, a link, a
// FIFO, a lock file others may read, one made (and held) by a user who may not write the file.
// Each is taken away and a lock file of Tavrin's own made; the file behind it keeps its bytes,
// mode and link count; a lock that a writer of the file holds is honoured.
TEST_F(FileLockTest, PlantedLockFilesAreReplacedNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the other account";
  ASSERT_EQ(0, ::chown(".", 0, 1234));
  ASSERT_EQ(0, ::chmod(".", 02775));
  write_file_bytes("USER.BBS", "users\n");
  ASSERT_EQ(0, ::chmod("USER.BBS", 0640));
  const auto make_lock = [](mode_t mode) {
    return [mode] {
      const int fd = ::open("FILEAREA.CTL.tavr-lock", O_WRONLY | O_CREAT | O_EXCL, mode);
      if (fd < 0 || ::fchmod(fd, mode) != 0) return false;
      struct flock fl {};
      fl.l_type = F_WRLCK;
      return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    };
  };
  const struct {
    const char* what;
    mode_t file_mode;               // of FILEAREA.CTL
    std::function<void()> plant;    // as root, before
    std::function<bool()> held_by;  // run as uid 4321, who then holds it
    bool in_group;                  // 4321 in the file's group (1234)
    bool honoured;                  // the run must wait
  } kCases[] = {
      {"a second name of USER.BBS", 0664,
       [] { stdfs::create_hard_link("USER.BBS", "FILEAREA.CTL.tavr-lock"); }, nullptr, false,
       false},
      {"a link to USER.BBS", 0664,
       [] { stdfs::create_symlink("USER.BBS", "FILEAREA.CTL.tavr-lock"); }, nullptr, false, false},
      {"a FIFO", 0664, [] { ASSERT_EQ(0, ::mkfifo("FILEAREA.CTL.tavr-lock", 0666)); }, nullptr,
       false, false},
      {"held by one who may not write the file", 0644, nullptr, make_lock(0222), true, false},
      {"readable, held by a writer", 0664, nullptr, make_lock(0666), true, false},
      {"held by a writer of the file", 0664, nullptr, make_lock(0220), true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    stdfs::remove("FILEAREA.CTL.tavr-lock");
    write_file_bytes("FILEAREA.CTL", "x");
    ASSERT_EQ(0, ::chown("FILEAREA.CTL", 0, 1234));
    ASSERT_EQ(0, ::chmod("FILEAREA.CTL", c.file_mode));
    if (c.plant) c.plant();
    pid_t holder = -1;
    if (c.held_by) {
      holder = hold_as(4321, c.in_group, c.held_by);
      ASSERT_GT(holder, 0);
    }
    std::string busy;
    EXPECT_EQ(!c.honoured, try_lock({"FILEAREA.CTL"}, &busy).has_value()) << busy;
    if (holder > 0) stop(holder);
    EXPECT_EQ("users\n", read_file_bytes("USER.BBS"));
    struct stat st {};
    ASSERT_EQ(0, ::stat("USER.BBS", &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(1u, st.st_nlink);
  }
}

// Two sysops of the BBS's group, neither the file's owner, in a directory with and without the
// setgid bit: while one holds the lock the other is told the file is busy (and may wait), never
// refused; once the first is killed, the other takes the lock, also from the lock file left.
TEST_F(FileLockTest, SysopsOfOneGroupShareTheLockWhateverTheDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two sysops";
  for (const mode_t dir_mode : {02775, 0775}) {
    SCOPED_TRACE(dir_mode);
    TempDir dir;
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0755));
    stdfs::create_directory("bbs");
    ASSERT_EQ(0, ::chown("bbs", 4321, 1234));
    ASSERT_EQ(0, ::chmod("bbs", dir_mode));
    write_file_bytes("bbs/FILEAREA.CTL", "x");
    ASSERT_EQ(0, ::chown("bbs/FILEAREA.CTL", 4321, 1234));
    ASSERT_EQ(0, ::chmod("bbs/FILEAREA.CTL", 0664));
    // Sysop A (uid 5001) takes the lock the way Tavrin does and holds it.
    const pid_t holder = hold_as(5001, true, [] {
      static std::optional<FileLock> kept;
      kept = try_lock({"bbs/FILEAREA.CTL"});
      return kept.has_value();
    });
    ASSERT_GT(holder, 0);
    // Sysop B (uid 5002): busy, not refused.
    const auto b_tries = [&] {
      const pid_t pid = ::fork();
      if (pid == 0) {
        if (!become_user(5002, 5002, {1234})) ::_exit(120);
        std::string busy;
        try {
          ::_exit(try_lock({"bbs/FILEAREA.CTL"}, &busy).has_value() ? 0 : 1);
        } catch (const RuntimeError& e) {
          ::_exit(e.number);
        }
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(1, b_tries());
    stop(holder);  // killed: its lock file stays behind
    EXPECT_TRUE(stdfs::exists("bbs/FILEAREA.CTL.tavr-lock"));
    EXPECT_EQ(0, b_tries());
    EXPECT_EQ(0, b_tries());
  }
}

// A file whose ACL lets one more user write it: that user may open its lock file (and so wait
// for a run, or hold one off), a user the ACL lets only read may not.
TEST_F(FileLockTest, LockFileLetsInTheWritersOfTheFilesAcl) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play the users the ACL names";
  ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0755));
  write_file_bytes("FILEAREA.CTL", "x");
  ASSERT_EQ(0, ::chmod("FILEAREA.CTL", 0644));
  // user::rw-, user:5003:rw-, user:5004:r--, group::r--, mask::rw-, other::r--
  std::string acl("\x02\0\0\0", 4);
  const auto entry = [&](unsigned tag, unsigned perm, unsigned id) {
    for (const unsigned v : {tag, perm, id & 0xffff, id >> 16}) {
      acl.push_back(static_cast<char>(v & 0xff));
      acl.push_back(static_cast<char>(v >> 8));
    }
  };
  entry(0x01, 6, 0xffffffff);
  entry(0x02, 6, 5003);
  entry(0x02, 4, 5004);
  entry(0x04, 4, 0xffffffff);
  entry(0x10, 6, 0xffffffff);
  entry(0x20, 4, 0xffffffff);
  if (::setxattr("FILEAREA.CTL", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "the file system keeps no POSIX ACLs";
  const std::optional<FileLock> held = try_lock({"FILEAREA.CTL"});
  ASSERT_TRUE(held.has_value());
  const auto opens_as = [](uid_t uid) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!become_user(uid, uid)) ::_exit(120);
      const int fd = ::open("FILEAREA.CTL.tavr-lock", O_WRONLY | O_NONBLOCK);
      ::_exit(fd >= 0 ? 0 : errno == EACCES ? 13 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(0, opens_as(5003));
  EXPECT_EQ(13, opens_as(5004));
}

}  // namespace
}  // namespace base::fs
