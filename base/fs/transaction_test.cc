#include "base/fs/transaction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/journal.h"
#include "base/fs/journal_key.h"
#include "base/fs/seal.h"
#include "base/fs/site.h"
#include "base/fs/temp_file.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"

namespace base::fs {
namespace {

namespace stdfs = std::filesystem;

// The real disk, counting every call that changes a file or a directory; at call `stop_at` it
// ends the process on the spot, as a kill would, before the call is made.
class StoppingDisk : public RealDisk {
 public:
  explicit StoppingDisk(int stop_at) : stop_at_(stop_at) {}
  int write(int fd, std::string_view b) override { return step() ? RealDisk::write(fd, b) : 0; }
  int write_at(int fd, std::string_view b, long long o) override {
    return step() ? RealDisk::write_at(fd, b, o) : 0;
  }
  CopyResult copy(int f, long long fo, int t, long long to, long long n, SystemCopy a) override {
    return step() ? RealDisk::copy(f, fo, t, to, n, a) : CopyResult{};
  }
  int sync(int fd) override { return step() ? RealDisk::sync(fd) : 0; }
  int sync_directory(int d) override { return step() ? RealDisk::sync_directory(d) : 0; }
  int rename_at(int a, const std::string& f, int b, const std::string& t) override {
    return step() ? RealDisk::rename_at(a, f, b, t) : 0;
  }
  int link_fd(int fd, int d, const std::string& t) override {
    return step() ? RealDisk::link_fd(fd, d, t) : 0;
  }
  int unlink_at(int d, const std::string& n) override {
    return step() ? RealDisk::unlink_at(d, n) : 0;
  }
  int truncate(int fd, long long s) override { return step() ? RealDisk::truncate(fd, s) : 0; }
  int calls() const { return calls_; }

 private:
  bool step() {
    if (++calls_ == stop_at_) ::_exit(99);
    return true;
  }
  int stop_at_;
  int calls_ = 0;
};

const std::string kOldA = "FileArea A\nEnd FileArea\n\x1a";  // a 0x1A the append cuts
const std::string kOldB = "FileArea B\nEnd FileArea\n";
const std::string kOldC = "FileArea C\nEnd FileArea\n";
const std::string kAdded = "FileArea A2\nEnd FileArea\n";
const std::string kNewB = "FileArea B\nFileArea B2\nEnd FileArea\n";
const std::string kNewC = "FileArea C2\nEnd FileArea\nFileArea C\nEnd FileArea\n";

const std::string kEarlierBackup = "an earlier backup\n";

void write_old_files() {
  write_file_bytes("A.CTL", kOldA);
  write_file_bytes("B.CTL", kOldB);
  write_file_bytes("C.CTL", kOldC);
  write_file_bytes("B.BAK", kEarlierBackup);
}

const std::vector<std::string> kFiles = {"A.CTL", "B.CTL", "C.CTL"};

// One transaction over the three files: an append to A (cutting its 0x1A), a rename for B, a
// rewrite in place for C.
void change_all(Disk& disk, const std::function<void(Transaction&)>& before_commit = {}) {
  std::optional<FileLock> lock = lock_for_writing(kFiles, kFiles, disk);
  if (!lock) fail_file(5, FileOp::kLock, "A.CTL", "busy");
  Transaction t(disk);
  t.append(lock->file(0), static_cast<long long>(kOldA.size()) - 1, kAdded);
  for (const auto& [i, content] : {std::pair<std::size_t, std::string>{1, kNewB}, {2, kNewC}}) {
    TempFile next(lock->file(i).site, disk);
    if (disk.write(next.fd(), content) != 0 ||
        disk.set_mode(next.fd(), lock->file(i).status.st_mode & 07777) != 0 ||
        disk.sync(next.fd()) != 0) {
      fail_file(101, FileOp::kWrite, "temp");
    }
    if (i == 1) {
      // B's old content becomes its backup, the old file itself under the backup's name.
      if (!t.keep_as_backup(lock->file(i), find_site("B.BAK", false)))
        fail_file(5, FileOp::kLink, "B.BAK");
      t.replace(lock->file(i), std::move(next));
    } else {
      t.rewrite(lock->file(i), std::move(next));
    }
  }
  if (before_commit) before_commit(t);
  t.commit();
}

std::vector<std::string> leftovers() {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.find(".tavr-") != std::string::npos) out.push_back(name);
  }
  return out;
}

// The three files and B's backup; B and its backup never one file with two names.
std::string state() {
  return read_file_bytes("A.CTL") + "|" + read_file_bytes("B.CTL") + "|" +
         read_file_bytes("C.CTL") + "|" + read_file_bytes("B.BAK") + "|" +
         std::to_string(stdfs::hard_link_count("B.CTL"));
}

const std::string kAllOld = kOldA + "|" + kOldB + "|" + kOldC + "|" + kEarlierBackup + "|1";
const std::string kAllNew =
    kOldA.substr(0, kOldA.size() - 1) + kAdded + "|" + kNewB + "|" + kNewC + "|" + kOldB + "|1";

class TransactionTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(TransactionTest, CommitChangesEveryFileAndLeavesNothingBehind) {
  write_old_files();
  struct stat c_before {};
  ASSERT_EQ(0, ::stat("C.CTL", &c_before));
  ASSERT_EQ(0, error_of([] { change_all(real_disk()); }));
  EXPECT_EQ(kAllNew, state());
  struct stat c_after {};
  ASSERT_EQ(0, ::stat("C.CTL", &c_after));
  EXPECT_EQ(c_before.st_ino, c_after.st_ino);  // rewritten in place
  EXPECT_EQ(std::vector<std::string>{}, leftovers());
}

// The process ends before each call to the disk in turn, as a kill at that moment would end it.
// Whatever the moment, once the next run has locked the files they are all old or all new, and
// nothing of the killed run is left.
TEST_F(TransactionTest, KillAtEveryCallLeavesAllOldOrAllNewOnceTheNextRunLocks) {
  write_old_files();
  StoppingDisk counting(0);
  ASSERT_EQ(0, error_of([&] { change_all(counting); }));
  const int calls = counting.calls();
  ASSERT_GT(calls, 10);
  bool saw_old = false, saw_new = false;
  for (int stop_at = 1; stop_at <= calls; ++stop_at) {
    SCOPED_TRACE("killed before call " + std::to_string(stop_at));
    for (const std::string& f : kFiles) stdfs::remove(f);
    stdfs::remove("B.BAK");
    for (const std::string& n : leftovers()) stdfs::remove(n);
    write_old_files();
    const pid_t pid = ::fork();
    if (pid == 0) {
      StoppingDisk stopping(stop_at);
      change_all(stopping);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(99, WEXITSTATUS(status));
    std::vector<std::string> finished;
    try {
      finish_interrupted_writes(kFiles, real_disk(), &finished);
    } catch (const RuntimeError& e) {
      FAIL() << "runtime error " << e.number << ": " << e.path << ": " << cause_of(e);
    }
    ASSERT_EQ(0, error_of([&] { lock_for_writing(kFiles, kFiles, real_disk()); }));
    // As a run does for the backups' names before it writes (shell's finish_earlier_runs): the
    // old file's name beside the backup, left by a kill before the journal, goes.
    remove_stale_temps(find_site("B.BAK", false), real_disk());
    const std::string now = state();
    EXPECT_TRUE(now == kAllOld || now == kAllNew) << now;
    saw_old = saw_old || now == kAllOld;
    saw_new = saw_new || now == kAllNew;
    EXPECT_EQ(std::vector<std::string>{}, leftovers());
  }
  EXPECT_TRUE(saw_old && saw_new);
}

// A disk that fails while the changes are made (an error of the device, after the journal): what
// was changed is put back, and the run ends with the system's error.
class FailingDisk : public RealDisk {
 public:
  int write_at(int fd, std::string_view b, long long o) override {
    return ++writes_ == 1 ? EIO : RealDisk::write_at(fd, b, o);
  }
  int writes_ = 0;
};

TEST_F(TransactionTest, DeviceErrorWhileChangingPutsEverythingBack) {
  write_old_files();
  FailingDisk failing;
  RuntimeError error;
  try {
    change_all(failing);
    ADD_FAILURE() << "commit returned";
  } catch (const RuntimeError& e) {
    error = e;
  }
  EXPECT_EQ(100, error.number);
  EXPECT_EQ(EIO, error.errno_value);
  EXPECT_EQ(kAllOld, state());
  EXPECT_EQ(std::vector<std::string>{}, leftovers());
}

// A journal is acted on only when it is this user's own, sealed with this user's key, and names
// only the run's own files; anything else at its name is refused with its reason, having changed
// nothing: neither the run's files nor any file a forged journal names.
TEST_F(TransactionTest, OnlyTheUsersOwnSealedJournalIsFollowed) {
  const std::string here = stdfs::current_path().string();
  write_file_bytes("outside", "precious\n");
  const auto journal_for = [&](const std::string& file) {
    struct stat st {};
    EXPECT_EQ(0, ::stat(file.c_str(), &st));
    JournalEntry e;
    e.path = here + "/" + file;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.from = e.old_size = st.st_size;
    e.data = "planted\n";
    Journal j;
    j.entries.push_back(e);
    return j;
  };
  const auto put = [](const std::string& bytes, mode_t mode) {
    write_file_bytes("A.CTL.tavr-journal", bytes);
    ASSERT_EQ(0, ::chmod("A.CTL.tavr-journal", mode));
  };
  const std::string& key = journal_key();
  const struct {
    const char* what;
    std::function<void()> plant;
    int error;  // 0: finished
    const char* reason;
  } kCases[] = {
      {"the user's own, for its file",
       [&] { put(encode_journal(journal_for("A.CTL"), key), 0600); }, 0, ""},
      {"a file of another configuration",
       [&] { put(encode_journal(journal_for("B.CTL"), key), 0600); }, 5, "another configuration"},
      {"sealed with another key",
       [&] { put(encode_journal(journal_for("A.CTL"), "forged"), 0600); }, 5,
       "its seal does not fit"},
      {"cut short", [&] { put(encode_journal(journal_for("A.CTL"), key).substr(0, 40), 0600); }, 5,
       "its seal does not fit"},
      {"readable by others", [&] { put(encode_journal(journal_for("A.CTL"), key), 0644); }, 5,
       "not mode 0600"},
      {"a second name of another file",
       [&] {
         put(encode_journal(journal_for("A.CTL"), key), 0600);
         stdfs::create_hard_link("A.CTL.tavr-journal", "elsewhere");
       },
       5, "more than one name"},
      {"a link to a journal",
       [&] {
         write_file_bytes("real-journal", encode_journal(journal_for("A.CTL"), key));
         ASSERT_EQ(0, ::chmod("real-journal", 0600));
         stdfs::create_symlink("real-journal", "A.CTL.tavr-journal");
       },
       5, "a link"},
      {"a FIFO", [] { ASSERT_EQ(0, ::mkfifo("A.CTL.tavr-journal", 0600)); }, 5,
       "not a regular file"},
      // A rewrite whose temporary file is none of Tavrin's names (here: any file of the system).
      {"a rewrite from a file that is not its own temporary",
       [&] {
         Journal j = journal_for("A.CTL");
         JournalEntry& e = j.entries[0];
         e.kind = JournalEntry::Kind::kRewrite;
         e.temp = "outside";
         struct stat st {};
         ASSERT_EQ(0, ::stat("outside", &st));
         e.temp_dev = st.st_dev;
         e.temp_ino = st.st_ino;
         e.size = st.st_size;
         put(encode_journal(j, key), 0600);
       },
       5, "no longer fits"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    write_old_files();
    for (const char* n : {"A.CTL.tavr-journal", "elsewhere", "real-journal"}) stdfs::remove(n);
    c.plant();
    RuntimeError refused;
    try {
      finish_interrupted_writes({"A.CTL"}, real_disk());
    } catch (const RuntimeError& e) {
      refused = e;
    }
    EXPECT_EQ(c.error, refused.number) << refused.reason;
    EXPECT_NE(std::string::npos, refused.reason.find(c.reason)) << refused.reason;
    EXPECT_EQ(c.error == 0 ? kOldA + "planted\n" : kOldA, read_file_bytes("A.CTL"));
    EXPECT_EQ(kOldB, read_file_bytes("B.CTL"));
    EXPECT_EQ("precious\n", read_file_bytes("outside"));
    // A refused journal stays for whoever may finish it; a finished one is gone.
    EXPECT_EQ(c.error != 0, stdfs::exists(stdfs::symlink_status("A.CTL.tavr-journal")));
  }
}

// What a journal says is done only while the files still fit it: a replacement only with a file
// as Tavrin made it (the old file's owner and mode), an append only where the file holds the old
// bytes or a part of the new ones; a file changed since (a sysop who added an area after the kill)
// is left as it is.
TEST_F(TransactionTest, RecoveryFinishesOnlyWhatTheFilesStillFit) {
  const std::string here = stdfs::current_path().string();
  const std::string kNew = "FileArea A\nFileArea new\nEnd FileArea\n";
  const std::string kAppended = "FileArea more\nEnd FileArea\n";
  const struct {
    const char* what;
    bool replace;          // a replacement, else an append
    mode_t temp_mode;      // the replacement's
    uid_t temp_owner;      // the replacement's
    std::string now;       // A.CTL when the next run starts (append)
    const char* reason;    // "" when finished
    std::string expected;  // A.CTL afterwards
  } kCases[] = {
      {"a replacement as Tavrin made it", true, 0644, 0, "", "", kNew},
      {"a replacement with another mode", true, 0666, 0, "", "no longer fits", kOldA},
      {"a replacement of another owner", true, 0644, 4321, "", "no longer fits", kOldA},
      {"an append not begun", false, 0, 0, kOldA, "",
       kOldA.substr(0, kOldA.size() - 1) + kAppended},
      {"an append cut short", false, 0, 0,
       kOldA.substr(0, kOldA.size() - 1) + kAppended.substr(0, 9), "",
       kOldA.substr(0, kOldA.size() - 1) + kAppended},
      {"an append, then a sysop's own line", false, 0, 0,
       kOldA.substr(0, kOldA.size() - 1) + kAppended + "FileArea sysop\n", "no longer fits",
       kOldA.substr(0, kOldA.size() - 1) + kAppended + "FileArea sysop\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.temp_owner != 0 && ::geteuid() != 0) continue;  // giving a file away needs root
    for (const std::string& n : leftovers()) stdfs::remove(n);
    write_old_files();
    ASSERT_EQ(0, ::chmod("A.CTL", 0644));
    struct stat st {};
    ASSERT_EQ(0, ::stat("A.CTL", &st));
    JournalEntry e;
    e.path = here + "/A.CTL";
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    if (c.replace) {
      e.kind = JournalEntry::Kind::kReplace;
      e.temp = "A.CTL.tavr-Abc123";
      write_file_bytes(e.temp, kNew);
      ASSERT_EQ(0, ::chmod(e.temp.c_str(), c.temp_mode));
      ASSERT_EQ(0, ::chown(e.temp.c_str(), c.temp_owner, c.temp_owner));
      struct stat temp {};
      ASSERT_EQ(0, ::stat(e.temp.c_str(), &temp));
      e.temp_dev = temp.st_dev;
      e.temp_ino = temp.st_ino;
      e.size = temp.st_size;
    } else {
      e.from = static_cast<long long>(kOldA.size()) - 1;
      e.old_size = static_cast<long long>(kOldA.size());
      e.tail = "\x1a";
      e.data = kAppended;
      // The file as the kill left it, and then the sysop: the same file, other bytes.
      const UniqueFd fd(::open("A.CTL", O_WRONLY | O_TRUNC));
      ASSERT_EQ(static_cast<ssize_t>(c.now.size()), ::write(fd.get(), c.now.data(), c.now.size()));
    }
    Journal j;
    j.entries.push_back(e);
    write_file_bytes("A.CTL.tavr-journal", encode_journal(j, journal_key()));
    ASSERT_EQ(0, ::chmod("A.CTL.tavr-journal", 0600));
    RuntimeError error;
    try {
      finish_interrupted_writes({"A.CTL"}, real_disk());
    } catch (const RuntimeError& r) {
      error = r;
    }
    EXPECT_NE(std::string::npos, error.reason.find(c.reason)) << error.reason;
    EXPECT_EQ(std::string(c.reason).empty() ? 0 : 5, error.number);
    EXPECT_EQ(c.expected, read_file_bytes("A.CTL"));
  }
}

// A journal that cannot be removed once its write is finished (an immutable file): the run ends
// by the file-error rule, once, and the next run neither writes the change twice nor reports
// success.
TEST_F(TransactionTest, JournalThatCannotBeRemovedEndsTheRunAndIsNotFollowedTwice) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file immutable";
  write_old_files();
  struct stat st {};
  ASSERT_EQ(0, ::stat("A.CTL", &st));
  Journal j;
  JournalEntry e;
  e.path = stdfs::current_path().string() + "/A.CTL";
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  e.from = e.old_size = st.st_size;
  e.data = "added\n";
  j.entries.push_back(e);
  write_file_bytes("A.CTL.tavr-journal", encode_journal(j, journal_key()));
  ASSERT_EQ(0, ::chmod("A.CTL.tavr-journal", 0600));
  const UniqueFd fd(::open("A.CTL.tavr-journal", O_RDONLY));
  int flags = 0;
  if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
    GTEST_SKIP() << "the file system keeps no file flags";
  flags |= FS_IMMUTABLE_FL;
  if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0)
    GTEST_SKIP() << "the file system has no immutable files";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RuntimeError error;
    try {
      lock_for_writing({"A.CTL"}, {"A.CTL"}, real_disk());
    } catch (const RuntimeError& r) {
      error = r;
    }
    EXPECT_EQ(5, error.number);
    EXPECT_EQ(EPERM, error.errno_value);
    EXPECT_EQ(FileOp::kRemove, error.op);
    EXPECT_EQ(kOldA + "added\n", read_file_bytes("A.CTL"));
  }
  flags &= ~FS_IMMUTABLE_FL;
  ASSERT_EQ(0, ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags));
}

// Leftovers of a killed run that this run may not remove wait for a run that may; a disk that
// fails while they are removed ends the run, as it would end any write.
TEST_F(TransactionTest, LeftoversThatCannotBeRemovedWaitUnlessTheDiskFailed) {
  struct FailingUnlink : RealDisk {
    explicit FailingUnlink(int e) : error(e) {}
    int unlink_at(int, const std::string&) override { return error; }
    int error;
  };
  const struct {
    int error;
    bool ends_the_run;
  } kCases[] = {{EACCES, false}, {EPERM, false}, {EIO, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::strerror(c.error));
    write_old_files();
    write_file_bytes("A.CTL.tavr-abc123", "left by a killed run\n");
    FailingUnlink disk(c.error);
    RuntimeError ended;
    try {
      finish_interrupted_writes({"A.CTL"}, disk);
    } catch (const RuntimeError& e) {
      ended = e;
    }
    EXPECT_EQ(c.ends_the_run ? c.error : 0, ended.errno_value) << ended.reason;
    EXPECT_EQ(kOldA, read_file_bytes("A.CTL"));
    stdfs::remove("A.CTL.tavr-abc123");
  }
}

TEST(Journal, ReadsBackWhatWasWrittenAndNothingDamagedOrSealedByAnotherKey) {
  Journal j;
  JournalEntry a;
  a.path = "/bbs/A.CTL";
  a.dev = 2049;
  a.ino = 77;
  a.from = 10;
  a.old_size = 12;
  a.tail = std::string("\x1a\0", 2);
  a.data = "line one\r\nline two\r\n";
  JournalEntry r;
  r.kind = JournalEntry::Kind::kRewrite;
  r.path = "/bbs/B.CTL";
  r.temp = "B.CTL.tavr-abc123";
  r.temp_ino = 99;
  r.size = 1234;
  JournalEntry b;
  b.kind = JournalEntry::Kind::kBackup;
  b.path = "/bbs/odd name\nwith a line end";
  b.temp = "tavr.$$$.tavr-XYZ789";
  b.backup = "/bbs/tavr.$$$";
  j.entries = {a, r, b};
  const std::string bytes = encode_journal(j, "key");
  const std::optional<Journal> back = decode_journal(bytes, "key");
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(3u, back->entries.size());
  EXPECT_EQ(a.tail, back->entries[0].tail);
  EXPECT_EQ(a.data, back->entries[0].data);
  EXPECT_EQ(a.from, back->entries[0].from);
  EXPECT_EQ(r.temp, back->entries[1].temp);
  EXPECT_EQ(r.size, back->entries[1].size);
  EXPECT_EQ(JournalEntry::Kind::kRewrite, back->entries[1].kind);
  EXPECT_EQ(JournalEntry::Kind::kBackup, back->entries[2].kind);
  EXPECT_EQ(b.path, back->entries[2].path);
  EXPECT_EQ(b.backup, back->entries[2].backup);
  EXPECT_FALSE(decode_journal(bytes, "another key"));
  // Any byte short, or any byte changed, and it is not used.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
    EXPECT_FALSE(decode_journal(bytes.substr(0, cut), "key"));
  std::string changed = bytes;
  changed[bytes.size() / 2] ^= 1;
  EXPECT_FALSE(decode_journal(changed, "key"));
}

// Numbers at the ends of their types come back as they were; written as long long, a device or
// inode number past its range comes back through the cast.
TEST(Journal, NumbersAtTheEndsOfTheirRangesComeBack) {
  JournalEntry a;
  a.path = "/bbs/A.CTL";
  a.dev = std::numeric_limits<dev_t>::max();
  a.ino = std::numeric_limits<ino_t>::max() - 1;
  a.from = std::numeric_limits<long long>::max();
  a.old_size = std::numeric_limits<long long>::min();
  Journal j;
  j.entries = {a};
  const std::optional<Journal> back = decode_journal(encode_journal(j, "key"), "key");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(a.dev, back->entries[0].dev);
  EXPECT_EQ(a.ino, back->entries[0].ino);
  EXPECT_EQ(a.from, back->entries[0].from);
  EXPECT_EQ(a.old_size, back->entries[0].old_size);

  // One past the largest long long, sealed as the user's own: refused, never wrapped around.
  std::string bytes = encode_journal(j, "key");
  const std::string most = std::to_string(a.from);
  const std::size_t at = bytes.find(" " + most + " ");
  ASSERT_NE(std::string::npos, at);
  bytes.replace(at + 1, most.size(), "9223372036854775808");
  const std::size_t seal_at = bytes.rfind("seal ");
  Hmac seal("key");
  seal.add(std::string_view(bytes).substr(0, seal_at));
  bytes = bytes.substr(0, seal_at) + "seal " + seal.finish_hex() + "\n";
  EXPECT_FALSE(decode_journal(bytes, "key").has_value());
}

}  // namespace
}  // namespace base::fs
