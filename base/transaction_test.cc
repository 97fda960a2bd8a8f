#include "base/transaction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/disk.h"
#include "base/file_error.h"
#include "base/file_lock.h"
#include "base/journal.h"
#include "base/temp_file.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"

namespace base {
namespace {

namespace fs = std::filesystem;

// The real disk, counting every call that changes a file or a directory; at call `stop_at` it
// ends the process on the spot, as a kill would, before the call is made.
class StoppingDisk : public RealDisk {
 public:
  explicit StoppingDisk(int stop_at) : stop_at_(stop_at) {}
  int write(int fd, std::string_view b) override { return step() ? RealDisk::write(fd, b) : 0; }
  int write_at(int fd, std::string_view b, long long o) override {
    return step() ? RealDisk::write_at(fd, b, o) : 0;
  }
  int copy(int f, long long fo, int t, long long to, long long n, SystemCopy a) override {
    return step() ? RealDisk::copy(f, fo, t, to, n, a) : 0;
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

void write_old_files() {
  write_file_bytes("A.CTL", kOldA);
  write_file_bytes("B.CTL", kOldB);
  write_file_bytes("C.CTL", kOldC);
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
    TempFile next(lock->file(i).place, disk);
    if (disk.write(next.fd(), content) != 0 ||
        disk.set_mode(next.fd(), lock->file(i).status.st_mode & 07777) != 0 ||
        disk.sync(next.fd()) != 0) {
      fail_file(101, FileOp::kWrite, "temp");
    }
    if (i == 1) {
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
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.find(".tavr-") != std::string::npos) out.push_back(name);
  }
  return out;
}

std::string state() {
  return read_file_bytes("A.CTL") + "|" + read_file_bytes("B.CTL") + "|" + read_file_bytes("C.CTL");
}

const std::string kAllOld = kOldA + "|" + kOldB + "|" + kOldC;
const std::string kAllNew = kOldA.substr(0, kOldA.size() - 1) + kAdded + "|" + kNewB + "|" + kNewC;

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
    for (const std::string& f : kFiles) fs::remove(f);
    for (const std::string& n : leftovers()) fs::remove(n);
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
      FAIL() << error_report(e);
    }
    ASSERT_EQ(0, error_of([&] { lock_for_writing(kFiles, kFiles, real_disk()); }));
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

// A journal is followed only when it may be trusted and names only the run's own files: anyone
// else's, or one that names a file of another configuration, is refused with its reason and
// the files stay as they are.
TEST_F(TransactionTest, JournalOfAnotherUserOrOtherFilesIsRefused) {
  write_old_files();
  Journal journal;
  JournalEntry e;
  e.kind = JournalEntry::Kind::kAppend;
  e.path = fs::current_path().string() + "/A.CTL";
  struct stat st {};
  ASSERT_EQ(0, ::stat("A.CTL", &st));
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  e.from = e.old_size = st.st_size;
  e.data = "planted\n";
  journal.entries.push_back(e);
  write_file_bytes("A.CTL.tavr-journal", encode_journal(journal));

  // Only A.CTL is this run's: the journal names it alone, so it is finished.
  EXPECT_EQ(0, error_of([&] { finish_interrupted_writes({"A.CTL"}, real_disk()); }));
  EXPECT_EQ(kOldA + "planted\n", read_file_bytes("A.CTL"));

  write_old_files();
  ASSERT_EQ(0, ::stat("A.CTL", &st));
  journal.entries[0].ino = st.st_ino;
  journal.entries[0].path = fs::current_path().string() + "/B.CTL";
  write_file_bytes("A.CTL.tavr-journal", encode_journal(journal));
  EXPECT_EQ(5, error_of([&] { finish_interrupted_writes({"A.CTL"}, real_disk()); }));

  write_file_bytes("A.CTL.tavr-journal", "TAVRIN JOURNAL 1\ndamaged");
  EXPECT_EQ(5, error_of([&] { finish_interrupted_writes({"A.CTL"}, real_disk()); }));

  if (::geteuid() == 0) {
    journal.entries[0].path = fs::current_path().string() + "/A.CTL";
    write_file_bytes("A.CTL.tavr-journal", encode_journal(journal));
    ASSERT_EQ(0, ::lchown("A.CTL.tavr-journal", 4321, 4321));
    RuntimeError refused;
    try {
      finish_interrupted_writes({"A.CTL"}, real_disk());
    } catch (const RuntimeError& r) {
      refused = r;
    }
    EXPECT_EQ(5, refused.number);
    EXPECT_NE(std::string::npos, refused.reason.find("uid 4321")) << refused.reason;
  }
  EXPECT_EQ(kOldA, read_file_bytes("A.CTL"));
  EXPECT_EQ(kOldB, read_file_bytes("B.CTL"));
}

TEST(Journal, ReadsBackWhatWasWrittenAndNothingDamaged) {
  Journal j;
  j.copies = {"/bbs/A.CTL.tavr-journal", "/odd name\nwith a line end"};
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
  r.temp = "/bbs/B.CTL.tavr-abc123";
  r.temp_ino = 99;
  r.size = 1234;
  j.entries = {a, r};
  const std::string bytes = encode_journal(j);
  const std::optional<Journal> back = decode_journal(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(j.copies, back->copies);
  ASSERT_EQ(2u, back->entries.size());
  EXPECT_EQ(a.tail, back->entries[0].tail);
  EXPECT_EQ(a.data, back->entries[0].data);
  EXPECT_EQ(a.from, back->entries[0].from);
  EXPECT_EQ(r.temp, back->entries[1].temp);
  EXPECT_EQ(r.size, back->entries[1].size);
  EXPECT_EQ(JournalEntry::Kind::kRewrite, back->entries[1].kind);
  // Any byte short, or any byte changed, and it is not used.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
    EXPECT_FALSE(decode_journal(bytes.substr(0, cut)));
  std::string changed = bytes;
  changed[bytes.size() / 2] ^= 1;
  EXPECT_FALSE(decode_journal(changed));
}

}  // namespace
}  // namespace base
