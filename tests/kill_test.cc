// kill -9 at random moments of real /import runs on control files of megabytes: a rename
// insertion, an append, and a rewrite in place by a sysop who writes the BBS's file through its
// group. Once the next run that writes has started (here /import of a table without rows), the
// control file is byte for byte the old
// or the new one, the log holds all the run's lines or none, the backup is a whole earlier state,
// and nothing of the killed run is left beside the files.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/test/accounts.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "shell/command_line.h"
#include "shell/plain_run.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kBbsUser = 4321;  // owns the BBS directory and its control file
constexpr gid_t kBbsGroup = 1234;
constexpr uid_t kSysop = 65534;  // in the BBS's group, not its owner
constexpr int kKills = 12;

struct Scenario {
  const char* what;
  bool insert;    // FD-SUPPORT YES: a rebuild; else an append
  bool as_sysop;  // the run writes through the group: a rewrite in place
  int rows;
  int signal = SIGKILL;  // SIGTERM: the run removes its lock files before it ends
};

std::string old_control_file() {
  std::string ctl = "FileDivisionBegin games Demo . Games\nFileDivisionEnd\n";
  // Megabytes of areas behind the division, so that the copies take a while.
  for (int i = 0; ctl.size() < 12 * 1024 * 1024; ++i) {
    ctl += "FileArea old" + std::to_string(i) + "\n    Download  /files/old/" + std::to_string(i) +
           "/\nEnd FileArea\n\n";
  }
  return ctl;
}

std::string rows(bool insert, int n) {
  std::string csv = insert ? "name,desc,download,division\n" : "name,desc,download\n";
  for (int i = 0; i < n; ++i) {
    csv += "new" + std::to_string(i) + ",New " + std::to_string(i) + ",/files/new/" +
           std::to_string(i) + "/" + (insert ? ",games\n" : "\n");
  }
  return csv;
}

// Runs `args` in a child process, as the sysop where asked; the child is killed with SIGKILL after
// `kill_after` (never when negative). Its exit status.
int run_child(const std::vector<std::string>& args, bool as_sysop,
              std::chrono::microseconds kill_after, int signal = SIGKILL) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    shell::clean_up_on_ending_signals();
    if (as_sysop) {
      if (!base::become_user(kSysop, kSysop, {kBbsGroup})) ::_exit(120);
    }
    std::ostringstream out, err;
    ::_exit(shell::run_plain(shell::parse_command_line(args), out, err));
  }
  if (kill_after.count() >= 0) {
    ::usleep(static_cast<useconds_t>(kill_after.count()));
    ::kill(pid, signal);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Every name of Tavrin's own beside the files: temporary files, journals, lock files.
std::vector<std::string> leftovers() {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.find(".tavr-") != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

void kill_and_check(const Scenario& s) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to play the BBS's user and a sysop of its group";
  base::TempDir dir;
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777));  // the backup goes here
  fs::create_directory("bbs");
  const std::string config =
      "NAME Sysop\nBBSPATH bbs/\nOUTPUT_FILE 1 FILEAREA.CTL\nFILEBASE_PATH /files/\n"
      "UPLOAD_PATH /up/\nVERSION 3\nCHECK_FCTL NO\nLOGFILE bbs/tavrin.log\n" +
      std::string(s.insert ? "FD-SUPPORT YES\n" : "FD-SUPPORT NO\n");
  base::write_file_bytes("tavr.cfg", config);
  base::write_file_bytes("rows.csv", rows(s.insert, s.rows));
  base::write_file_bytes("none.csv", "name,desc,download\n");
  const std::string old = old_control_file();
  const std::string old_log =
      "*******************\n* Quorvel LogFile *\n*******************\n\n\nname of filearea: x (x) "
      "[PATH: /X/]\n";
  const auto reset = [&] {
    for (const std::string& name : leftovers()) fs::remove(name);
    // New files: a killed run may leave the backup and the control file as one file.
    for (const char* f : {"bbs/FILEAREA.CTL", "bbs/tavrin.log", "tavr.$$$"}) fs::remove(f);
    base::write_file_bytes("bbs/FILEAREA.CTL", old);
    base::write_file_bytes("bbs/tavrin.log", old_log);
    base::write_file_bytes("tavr.$$$", "an earlier backup\n");
    for (const char* f : {"bbs", "bbs/FILEAREA.CTL", "bbs/tavrin.log", "tavr.$$$"}) {
      ASSERT_EQ(0, ::chown(f, kBbsUser, kBbsGroup));
    }
    ASSERT_EQ(0, ::chmod("bbs", 02775));
    ASSERT_EQ(0, ::chmod("bbs/FILEAREA.CTL", 0664));
    ASSERT_EQ(0, ::chmod("bbs/tavrin.log", 0664));
    ASSERT_EQ(0, ::chmod("tavr.$$$", 0666));
  };

  // The whole run once, timed: what the new files are, and how long the kills have to hit it.
  ASSERT_NO_FATAL_FAILURE(reset());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, run_child({"/import", "rows.csv"}, s.as_sysop, std::chrono::microseconds(-1)));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const std::string fresh = base::read_file_bytes("bbs/FILEAREA.CTL");
  const std::string fresh_log = base::read_file_bytes("bbs/tavrin.log");
  const std::string backup = base::read_file_bytes("tavr.$$$");
  ASSERT_NE(old, fresh);
  if (s.as_sysop) {
    struct stat st {};
    ASSERT_EQ(0, ::stat("bbs/FILEAREA.CTL", &st));
    ASSERT_EQ(kBbsUser, st.st_uid);  // kept: rewritten in place
  }

  const unsigned seed =
      static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
  std::mt19937 random(seed);
  int old_seen = 0, new_seen = 0;
  for (int i = 0; i < kKills; ++i) {
    // Spread over the whole run, each at a random point of its share: the first at the very start
    // (nothing can be changed yet), the last not at all (the run ends): both sides of the change
    // are met in every run of the test, and the kills between fall anywhere.
    const long share = took.count() / (kKills - 2);
    const auto at =
        i == 0 ? std::chrono::microseconds(0)
        : i == kKills - 1
            ? std::chrono::microseconds(-1)
            : std::chrono::microseconds(share * (i - 1) +
                                        std::uniform_int_distribution<long>(0, share)(random));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(at.count()) +
                 " us");
    ASSERT_NO_FATAL_FAILURE(reset());
    run_child({"/import", "rows.csv"}, s.as_sysop, at, s.signal);
    if (s.signal != SIGKILL) {
      // Ended by a signal it could take: its lock files went with it, before any other run.
      for (const std::string& name : leftovers())
        EXPECT_EQ(std::string::npos, name.find(".tavr-lock")) << name;
    }
    // The next run that writes, as the same user (a journal is finished only by its own user's
    // runs; checks such as /verify leave it).
    run_child({"/import", "none.csv"}, s.as_sysop, std::chrono::microseconds(-1));

    const std::string now = base::read_file_bytes("bbs/FILEAREA.CTL");
    const std::string log = base::read_file_bytes("bbs/tavrin.log");
    EXPECT_TRUE(now == old || now == fresh)
        << now.size() << " bytes, old " << old.size() << ", new " << fresh.size();
    EXPECT_EQ(now == old ? old_log : fresh_log, log);
    const std::string bak = base::read_file_bytes("tavr.$$$");
    // A whole earlier state: the one before, or the old file (a backup that is the old file itself
    // gets its closing lines last, so a kill may leave it without them).
    EXPECT_TRUE(bak == "an earlier backup\n" || (s.insert && (bak == backup || bak == old)))
        << bak.size();
    EXPECT_EQ(std::vector<std::string>{}, leftovers());
    old_seen += now == old;
    new_seen += now == fresh;
  }
  // The first kill left the old files, the run not killed the new ones.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

// Each in a test of its own, so that they run side by side.
TEST(KillTest, RenameInsertion) { kill_and_check({"rename", true, false, 300}); }
TEST(KillTest, Append) { kill_and_check({"append", false, false, 20000}); }
TEST(KillTest, RewriteInPlaceThroughTheGroup) { kill_and_check({"in_place", true, true, 300}); }
TEST(KillTest, TerminatedAppend) {
  kill_and_check({"append, SIGTERM", false, false, 20000, SIGTERM});
}

}  // namespace
