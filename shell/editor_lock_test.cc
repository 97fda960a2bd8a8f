// Two Tavrin runs on one control file: the second waits for the first, says so on the status
// line, and gives up on an area after a few seconds. The other run is played here by a lock the
// test holds.
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "base/key.h"
#include "base/test/temp_dir.h"
#include "shell/editor_test_support.h"
#include "shell/lock_wait.h"

namespace shell {
namespace {

using base::Key;

const std::string kWaiting = "\xFE Another Tavrin run is writing this file - please wait ...";

// Lets the test's lock go at the `release_at`-th wait for it (never when 0).
class ReleasingTerminal : public RecordingTerminal {
 public:
  void delay(int ms) override {
    RecordingTerminal::delay(ms);
    if (ms == kLockPollMs && ++polls == release_at) held.reset();
  }
  std::optional<base::FileLock> held;
  int release_at = 0;
  int polls = 0;
};

class EditorLockTest : public EditorTest {
 protected:
  Outcome run_with(ReleasingTerminal& term) {
    base::Console con(term);
    RunContext context{con, parse_command_line({})};
    return run_to_end(con, [&] { run_editor(context); });
  }
};

// The other run finishes while this one waits: the area is written as soon as the lock is free,
// and the status line shows again what it showed.
TEST_F(EditorLockTest, WaitsForTheOtherRunAndGoesOn) {
  write_config({"CHECK_FCTL NO"});
  base::write_file_bytes("FILEAREA.CTL", "");
  ReleasingTerminal term;
  term.held = base::FileLock::try_directories_of({"FILEAREA.CTL"});
  ASSERT_TRUE(term.held.has_value());
  term.release_at = 3;
  type_cycle(term, {"Games", "DOS games", "g/"});
  term.type("0");

  EXPECT_EQ(0, run_with(term).exit_code);

  EXPECT_EQ(3, term.polls);
  const RecordingTerminal::Shot& waiting = term.shot(kLockPollMs);
  EXPECT_EQ(kWaiting, waiting.row(kStatusRow));
  EXPECT_EQ(kLightRed, waiting.screen.cell(1, kStatusRow).fg);
  // The answers stay on the screen while it waits.
  EXPECT_EQ("Name of filearea (short!) : Games", waiting.row(4));
  EXPECT_EQ("Done!", term.shot(kGoodbyePauseMs).row(10));
  EXPECT_EQ("Press [ENTER] for start or [0] for end", term.key_reads().back().status.substr(0, 38));
  EXPECT_NE(std::string::npos, base::read_file_bytes("FILEAREA.CTL").find("FileArea Games\n"));
  EXPECT_EQ(kLogBanner + lf({"name of filearea: Games (DOS games) [PATH: G/]"}), base::read_file_bytes("tavrin.log"));
}

// A run that never lets go (stopped in a debugger, a stuck file system): after five seconds of
// waiting the area is refused, nothing is written or logged, and the run goes on.
TEST_F(EditorLockTest, LongWaitRefusesTheAreaAndTheRunGoesOn) {
  write_config({"CHECK_FCTL NO"});
  base::write_file_bytes("FILEAREA.CTL", "");
  ReleasingTerminal term;
  term.held = base::FileLock::try_directories_of({"FILEAREA.CTL"});
  ASSERT_TRUE(term.held.has_value());
  type_cycle(term, {"Games", "DOS games", "g/"});
  term.type("0");

  EXPECT_EQ(0, run_with(term).exit_code);

  EXPECT_EQ(kLockWaitMs / kLockPollMs, term.polls);
  const RecordingTerminal::Shot& refused = term.shot(kRefusalPauseMs);
  EXPECT_EQ("Can't create filearea. - input procedure failed!", refused.row(8));
  EXPECT_EQ("FILEAREA.CTL: another Tavrin run is still writing - try again", refused.row(9));
  EXPECT_EQ("Press [ENTER] for start or [0] for end", refused.row(kStatusRow));
  EXPECT_EQ("Press [ENTER] for start or [0] for end !", term.key_reads().back().status);
  EXPECT_EQ("", base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
}

// The log in another directory is locked too; its lock is waited for the same way.
TEST_F(EditorLockTest, LogInAnotherDirectoryIsLockedToo) {
  std::filesystem::create_directory("logs");
  write_config({"CHECK_FCTL NO", "LOGFILE logs/tavrin.log"});
  base::write_file_bytes("FILEAREA.CTL", "");
  ReleasingTerminal term;
  term.held = base::FileLock::try_directories_of({"logs/tavrin.log"});
  ASSERT_TRUE(term.held.has_value());
  term.release_at = 1;
  type_cycle(term, {"Games", "DOS games", "g/"});
  term.type("0");
  EXPECT_EQ(0, run_with(term).exit_code);
  EXPECT_EQ(1, term.polls);
  EXPECT_EQ(kLogBanner + lf({"name of filearea: Games (DOS games) [PATH: G/]"}),
            base::read_file_bytes("logs/tavrin.log"));
}

}  // namespace
}  // namespace shell
