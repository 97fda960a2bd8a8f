// Two Tavrin runs on one control file: the second waits for the first, says so on the status
// line, and gives up on an area after a few seconds. The other run is played here by a lock the
// test holds.
#include <filesystem>
#include <string>
#include <vector>

#include "base/fs/disk.h"
#include "base/fs/file_lock.h"
#include "base/term/key.h"
#include "base/test/temp_dir.h"
#include "shell/lock_wait.h"
#include "shell/program_log.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::term::Key;

const std::string kWaiting = "\xFE FILEAREA.CTL is locked by another process - please wait ...";

// Lets the test's lock go at the `release_at`-th wait for it (never when 0).
class ReleasingTerminal : public RecordingTerminal {
 public:
  void delay(int ms, base::term::Wake wake) override {
    RecordingTerminal::delay(ms, wake);
    if (ms == kLockPollMs && ++polls == release_at) held.reset();
  }
  std::optional<base::fs::FileLock> held;
  int release_at = 0;
  int polls = 0;
};

class EditorLockTest : public EditorTest {
 protected:
  // An empty control file in the current directory and a configuration whose log is `log`; the
  // lock of `locked`'s directory held by the test until the `release_at`-th wait (never when 0);
  // one cycle typed for the area Games, then "0".
  void prepare(const std::string& log, const std::string& locked, int release_at) {
    write_config({"CHECK_FCTL NO", "LOGFILE " + log});
    base::write_file_bytes("FILEAREA.CTL", "");
    releasing_.held = base::fs::FileLock::try_lock({locked}, base::fs::real_disk());
    ASSERT_TRUE(releasing_.held.has_value());
    releasing_.release_at = release_at;
    type_cycle(releasing_, {"Games", "DOS games", "g/"});
    releasing_.type("0");
  }
  Outcome run() {
    base::term::Console con(releasing_);
    return run_editor_on(con);
  }

  ReleasingTerminal releasing_;
};

// The other run finishes while this one waits: the area is written as soon as the lock is free,
// and the status line shows again what it showed.
TEST_F(EditorLockTest, WaitsForTheOtherRunAndGoesOn) {
  ASSERT_NO_FATAL_FAILURE(prepare("tavrin.log", "FILEAREA.CTL", 3));
  ReleasingTerminal& term = releasing_;

  EXPECT_EQ(0, run().exit_code);

  EXPECT_EQ(3, term.polls);
  const RecordingTerminal::Shot& waiting = term.shot(kLockPollMs);
  EXPECT_EQ(kWaiting, waiting.row(kStatusRow));
  EXPECT_EQ(kLightRed, waiting.screen.cell(1, kStatusRow).fg);
  // The answers stay on the screen while it waits.
  EXPECT_EQ("Name of filearea (short!) : Games", waiting.row(4));
  EXPECT_EQ("Done!", term.shot(kGoodbyePauseMs).row(10));
  EXPECT_EQ("Press [ENTER] for start or [0] for end", term.key_reads().back().status.substr(0, 38));
  EXPECT_NE(std::string::npos, base::read_file_bytes("FILEAREA.CTL").find("FileArea Games\n"));
  EXPECT_EQ(kLogBanner + lf({"name of filearea: Games (DOS games) [PATH: G/]"}),
            base::read_file_bytes("tavrin.log"));
}

// A run that never lets go (stopped in a debugger, a stuck file system): after five seconds of
// waiting the area is refused, nothing is written or logged, and the run goes on. The five
// seconds are real even when the sysop types ahead: a waiting key ends only the screens' pauses.
TEST_F(EditorLockTest, LongWaitRefusesTheAreaAndTheRunGoesOn) {
  ASSERT_NO_FATAL_FAILURE(prepare("tavrin.log", "FILEAREA.CTL", 0));
  ReleasingTerminal& term = releasing_;
  term.key_arrives_at_pause(7);  // the first wait for the lock, after the six of the start-up

  EXPECT_EQ(0, run().exit_code);

  EXPECT_EQ(kLockWaitMs / kLockPollMs, term.polls);
  int waited = 0;
  std::vector<int> refusal_lasted;
  for (std::size_t i = 0; i < term.delays().size(); ++i) {
    if (term.delays()[i] == kLockPollMs) waited += term.lasted()[i];
    if (term.delays()[i] == kRefusalPauseMs) refusal_lasted.push_back(term.lasted()[i]);
  }
  EXPECT_EQ(kLockWaitMs, waited);
  EXPECT_EQ(std::vector<int>{0}, refusal_lasted);
  const RecordingTerminal::Shot& refused = term.shot(kRefusalPauseMs);
  EXPECT_EQ("Can't create filearea. - input procedure failed!", refused.row(8));
  EXPECT_EQ("FILEAREA.CTL: locked by another process - try again", refused.row(9));
  EXPECT_EQ("", refused.row(kStatusRow));  // the form's hint went with the form
  EXPECT_EQ("Press [ENTER] for start or [0] for end !", term.key_reads().back().status);
  EXPECT_EQ("", base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
}

// The log in another directory is locked too; its lock is waited for the same way.
TEST_F(EditorLockTest, LogInAnotherDirectoryIsLockedToo) {
  std::filesystem::create_directory("logs");
  ASSERT_NO_FATAL_FAILURE(prepare("logs/tavrin.log", "logs/tavrin.log", 1));
  EXPECT_EQ(0, run().exit_code);
  EXPECT_EQ(1, releasing_.polls);
  EXPECT_EQ(kLogBanner + lf({"name of filearea: Games (DOS games) [PATH: G/]"}),
            base::read_file_bytes("logs/tavrin.log"));
}

}  // namespace
}  // namespace shell
