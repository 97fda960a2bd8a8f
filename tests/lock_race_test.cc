// Two real processes, each a whole editor run, pressing ENTER on the last field at the same
// moment, round after round: appends against appends, insertions against insertions (into one
// division and into two), appends against insertions. After every round every area is in the
// control file exactly once, the backup is a whole earlier state of the file, and the log has one
// banner and every entry line whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/term/key.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "shell/lock_wait.h"
#include "shell/run.h"

namespace {

using base::term::Key;

// Says it is ready and waits for the word to go right before the key that writes the area (the
// ENTER of the last field), so that both runs write at the same moment.
class BarrierTerminal : public base::term::ScriptedTerminal {
 public:
  BarrierTerminal(int ready, int go) : ready_(ready), go_(go) {}
  std::optional<Key> read_key() override {
    if (!passed_ && keys_left() == 2) {
      passed_ = true;
      char c = 'r';
      if (::write(ready_, &c, 1) != 1 || ::read(go_, &c, 1) != 1) return std::nullopt;
    }
    return ScriptedTerminal::read_key();
  }
  // The pauses of the screens cost nothing here, but a wait for the other run's lock is real.
  void delay(int ms, base::term::Wake wake) override {
    if (wake == base::term::Wake::kNever) ::usleep(static_cast<useconds_t>(ms) * 1000);
    ScriptedTerminal::delay(ms, wake);
  }

 private:
  int ready_, go_;
  bool passed_ = false;
};

struct Writer {
  bool insert;           // into a division (FD-SUPPORT YES), or appended
  std::string division;  // for an insertion
};

const std::string kStart =
    "% two divisions\nFileDivisionBegin games Demo . Games\nFileDivisionEnd\n"
    "FileDivisionBegin utils Demo . Utilities\nFileDivisionEnd\n";
const std::string kBackupLine = "%backup-file created by Tavrin ";

void write_config(const std::string& name, bool fd_support) {
  base::write_file_bytes(
      name, std::string("NAME Sysop\nOUTPUT_FILE 1 FILEAREA.CTL\nFILEBASE_PATH /f/\n") +
                "VERSION 3\nCHECK_FCTL NO\nLOGFILE tavrin.log\nUPLOAD_PATH /u/\n" +
                (fd_support ? "FD-SUPPORT YES\n" : "FD-SUPPORT NO\n"));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

int count_line(const std::string& text, const std::string& line) {
  const std::vector<std::string> l = lines_of(text);
  return static_cast<int>(std::count(l.begin(), l.end(), line));
}

// Runs the two writers of one round as two processes; their exit codes.
std::vector<int> race(const std::vector<Writer>& writers, const std::vector<std::string>& names) {
  int ready[2], go[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0) return {};
  std::vector<pid_t> pids;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      BarrierTerminal term(ready[1], go[0]);
      term.type(Key::kEnter);
      if (writers[i].insert) term.type(writers[i].division, Key::kEnter);
      term.type(names[i], Key::kEnter, "Area " + names[i], Key::kEnter, names[i] + "/", Key::kEnter,
                "0");
      const std::string config = writers[i].insert ? "/cfg=insert.cfg" : "/cfg=append.cfg";
      ::_exit(shell::run({config}, term).exit_code);
    }
    pids.push_back(pid);
  }
  // Both at the barrier, then both let go. A run that dies before its barrier would keep the
  // other waiting for ever: after a minute both are stopped and the round fails.
  char c;
  bool all_ready = true;
  for (std::size_t i = 0; i < writers.size() && all_ready; ++i) {
    pollfd waiting{ready[0], POLLIN, 0};
    all_ready = ::poll(&waiting, 1, 60 * 1000) == 1 && ::read(ready[0], &c, 1) == 1;
  }
  if (!all_ready) {
    for (const pid_t pid : pids) ::kill(pid, SIGKILL);
  }
  for (std::size_t i = 0; i < writers.size() && all_ready; ++i) {
    if (::write(go[1], "g", 1) != 1) break;
  }
  std::vector<int> codes;
  for (const pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  return codes;
}

TEST(LockRace, TwoRunsWritingAtOnceLoseNothing) {
  base::TempDir dir;
  write_config("append.cfg", false);
  write_config("insert.cfg", true);
  base::write_file_bytes("FILEAREA.CTL", kStart);

  const std::vector<std::vector<Writer>> kPairs = {
      {{false, ""}, {false, ""}},          // appends against appends
      {{true, "games"}, {true, "games"}},  // insertions into one division
      {{true, "games"}, {true, "utils"}},  // insertions into two divisions
      {{false, ""}, {true, "utils"}},      // an append against an insertion
  };
  std::vector<std::string> written;
  for (int round = 0; round < 12; ++round) {
    for (std::size_t p = 0; p < kPairs.size(); ++p) {
      SCOPED_TRACE("round " + std::to_string(round) + ", pair " + std::to_string(p));
      const std::string before = base::read_file_bytes("FILEAREA.CTL");
      const std::vector<std::string> names = {
          "r" + std::to_string(round) + "p" + std::to_string(p) + "a",
          "r" + std::to_string(round) + "p" + std::to_string(p) + "b"};
      ASSERT_EQ((std::vector<int>{0, 0}), race(kPairs[p], names));
      written.insert(written.end(), names.begin(), names.end());

      const std::string ctl = base::read_file_bytes("FILEAREA.CTL");
      for (const std::string& name : written) {
        EXPECT_EQ(1, count_line(ctl, "FileArea " + name)) << name;
      }
      EXPECT_EQ(static_cast<int>(written.size()), count_line(ctl, "End FileArea"));

      // A backup made in this round holds the file as it was before one of the two writes: the
      // state before the round, or that state with the other run's area.
      const std::string backup = base::read_file_bytes("tavr.$$$");
      if (kPairs[p][0].insert || kPairs[p][1].insert) {
        const std::size_t trailer = backup.rfind("\n" + kBackupLine);
        ASSERT_NE(std::string::npos, trailer);
        const std::string old = backup.substr(0, trailer);
        const int areas_in_old = count_line(old, "End FileArea");
        const int areas_before = count_line(before, "End FileArea");
        EXPECT_TRUE(areas_in_old == areas_before || areas_in_old == areas_before + 1) << old;
        if (areas_in_old == areas_before) {
          EXPECT_EQ(before, old);
        } else {
          EXPECT_TRUE(count_line(old, "FileArea " + names[0]) +
                          count_line(old, "FileArea " + names[1]) ==
                      1);
        }
        // What came after the backup is whole blocks of seven lines.
        EXPECT_EQ(lines_of(old).size() +
                      7 * static_cast<std::size_t>(count_line(ctl, "End FileArea") - areas_in_old),
                  lines_of(ctl).size());
      }

      // One banner, then one whole entry per area.
      const std::vector<std::string> log = lines_of(base::read_file_bytes("tavrin.log"));
      ASSERT_EQ(5 + written.size(), log.size());
      EXPECT_EQ(1, count_line(base::read_file_bytes("tavrin.log"), "* Quorvel LogFile *"));
      for (std::size_t i = 5; i < log.size(); ++i) {
        EXPECT_EQ(0u, log[i].rfind("name of filearea: r", 0)) << log[i];
        EXPECT_EQ(']', log[i].back()) << log[i];
      }
    }
  }
  // No temporary file of either run was left behind.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("."))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"FILEAREA.CTL", "append.cfg", "insert.cfg", "tavr.$$$",
                                      "tavrin.log"}),
            names);
}

}  // namespace
