/*
 * Drives run_check on a scripted terminal and compares the finished screen rows, the colours of
 * chosen cells and the recorded pauses with what the check must produce. CheckRunTest builds a
 * console over that terminal and a run context from a parsed command line; run() hands run_check,
 * which never returns, to run_to_end and gets back the Outcome with the exit code. Passing runs
 * are compared whole against kHeader. Refusals are checked on the final error rows and on the
 * screen caught while the StopRequest passes through.
 */
#include "shell/check_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "shell/program_end.h"
#include "shell/run.h"
#include "shell/run_context.h"
#include "shell/screen_layout.h"

namespace shell {
namespace {

using base::read_file_bytes;
using base::write_file_bytes;

// A configuration the check passes: FILEAREA.CTL as output file 1, with CR LF line ends.
const std::string kValid =
    "NAME Sysop\r\nOUTPUT_FILE 1 FILEAREA.CTL\r\nFILEBASE_PATH c:\\files\\\r\nVERSION 3\r\n";
// Two closed areas; when they are listed, the finished screen keeps only the second's line, "2.
// FileArea : Tools".
const std::string kTwoAreas =
    "FileArea Games\r\n  Download c:\\g\\\r\nEnd FileArea\r\n"
    "FileArea Tools\r\n  Download c:\\t\\\r\nEnd FileArea\r\n";
// The five rows every check leaves; "Checking config  ... " is 21 characters, so the bar turns at
// column 22 of row 5 and its last step, "END", stays there.
const std::string kHeader = "\xFE Tavrin {Quorvel} " + std::string(base::kVersion) +
                            "\n"
                            "\xFE " +
                            std::string(base::kNotice) +
                            "\n"
                            "\n"
                            "Reading TAVR.CFG ... Done.\n"
                            "Checking config  ... END\n";

// The pauses before the file is read: 2500 ms, then eight steps of the turning bar.
std::vector<int> pauses_before_reading() {
  // The 2500 ms pause after "Reading TAVR.CFG ... ", then 800 ms for each of the eight steps of
  // the bar.
  std::vector<int> d{2500};
  d.insert(d.end(), 8, 800);
  return d;
}

class CheckRunTest : public testing::Test {
 protected:
  // Subclasses pass another command line; "/check" alone gives the plain check.
  explicit CheckRunTest(const std::vector<std::string>& args = {"/check"})
      : context_{con_, parse_command_line(args)} {}

  Outcome run() {
    // run_to_end catches the program's end, so the exit code and the error line can be read
    // afterwards.
    return run_to_end(con_, [&] { run_check(context_); });
  }

  base::TempDir dir_;
  base::term::ScriptedTerminal term_;
  base::term::Console con_{term_};
  // Built from con_ in the constructor, so it must stay declared after con_ to find the console
  // already made.
  RunContext context_;
};

TEST_F(CheckRunTest, WithoutCheckFctlTheControlFileIsNotRead) {
  write_file_bytes("tavr.cfg", kValid);
  write_file_bytes("FILEAREA.CTL", kTwoAreas);
  const Outcome out = run();
  EXPECT_EQ(0, out.exit_code);
  EXPECT_EQ("", out.error_line);
  // 8 rows of text and 17 line breaks make the 25 rows; FILEAREA.CTL holds two areas, yet no
  // listing appears without CHECK_FCTL.
  EXPECT_EQ(kHeader + "\n\nNo errors found!" + std::string(17, '\n'), term_.rows());
  EXPECT_EQ(pauses_before_reading(), term_.delays());
  const base::term::Screen& scr = term_.screen();
  // These are the colours run_check sets: 11 for title and notice, 12 for the labels, 9 for
  // "Done.", 15 for the bar, 13 for the verdict.
  EXPECT_EQ(11, scr.cell(1, 1).fg);
  EXPECT_EQ(11, scr.cell(1, 2).fg);
  EXPECT_EQ(12, scr.cell(1, 4).fg);
  EXPECT_EQ(9, scr.cell(22, 4).fg);  // "Done."
  EXPECT_EQ(12, scr.cell(1, 5).fg);
  EXPECT_EQ(15, scr.cell(22, 5).fg);  // the bar
  EXPECT_EQ(13, scr.cell(1, 8).fg);
  // The verdict sits on row 8, and the two write_line calls after it leave the cursor on row 10.
  EXPECT_EQ(10, scr.cursor_y());
}

TEST_F(CheckRunTest, WithCheckFctlTheAreasAreListedOnRowSeven) {
  // Output file 2 names a file that does not exist; the check passes anyway, since only control
  // file 1 is listed.
  write_file_bytes("tavr.cfg", kValid + "CHECK_FCTL YES\r\nOUTPUT_FILE 2 MISSING.CTL\r\n");
  write_file_bytes("FILEAREA.CTL", kTwoAreas);
  EXPECT_EQ(0, run().exit_code);
  EXPECT_EQ(kHeader + "\n\xFE 2. FileArea : Tools\n\nNo errors found!" + std::string(16, '\n'),
            term_.rows());
  EXPECT_EQ(kLightGreen, term_.screen().cell(1, kCheckListingRow).fg);
  std::vector<int> pauses = pauses_before_reading();
  // The listing adds two pauses of 50 ms after the bar's.
  pauses.insert(pauses.end(), {50, 50});
  EXPECT_EQ(pauses, term_.delays());
  // The check writes nothing: the control file keeps its bytes.
  EXPECT_EQ(kTwoAreas, read_file_bytes("FILEAREA.CTL"));
}

// An empty control file gives the listing's error line in light green (10) on row 7, yet the
// verdict still follows on row 9 with exit code 0.
TEST_F(CheckRunTest, AnEmptyControlFileIsReportedAndTheCheckStillPasses) {
  write_file_bytes("tavr.cfg", kValid + "CHECK_FCTL yes\r\n");
  write_file_bytes("FILEAREA.CTL", "");
  EXPECT_EQ(0, run().exit_code);
  EXPECT_EQ("error while reading filearea.ctl !", term_.row(7));
  EXPECT_EQ(10, term_.screen().cell(1, 7).fg);
  EXPECT_EQ("No errors found!", term_.row(9));
  EXPECT_EQ(500, term_.delays().back());
}

// Every refusal shows up after the whole bar has turned, so the pauses start with the same nine;
// only the version case adds two more.
TEST_F(CheckRunTest, RefusalsComeAfterTheTurningBar) {
  const struct {
    const char* why;
    std::string config;  // "-" for no tavr.cfg
    bool ctl_exists;
    std::string code;
    int exit_code;  // a missing file 66, a configuration to mend 78
    std::vector<int> extra_pauses;
  } kCases[] = {
      {"no tavr.cfg", "-", true, "000", 66, {}},
      {"no output file", "NAME n\r\n", true, "054", 78, {}},
      // The first control file is tested by the reader, before any listing.
      {"missing control file", kValid + "CHECK_FCTL YES\r\n", false, "011", 66, {}},
      {"unsupported version", kValid + "VERSION 3.xx\r\n", true, "?77", 78, {2500, 1000}},
  };
  // Each case gets its own directory, terminal, console and context, so no file or screen carries
  // over between cases.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::TempDir dir;
    base::term::ScriptedTerminal term;
    base::term::Console con(term);
    RunContext context{con, parse_command_line({"/check"})};
    if (c.config != "-") write_file_bytes("tavr.cfg", c.config);
    if (c.ctl_exists) write_file_bytes("FILEAREA.CTL", "");
    std::string before;
    const Outcome out = run_to_end(con, [&] {
      try {
        // The screen is copied at the moment the run stops and the request is thrown on, so
        // run_to_end still sees the end and reports its exit code.
        run_check(context);
      } catch (const StopRequest&) {
        before = term.rows();
        throw;
      }
    });
    EXPECT_EQ(c.exit_code, out.exit_code);
    // Rows 2 and 3 are read from the final screen, after the refusal has been shown.
    EXPECT_EQ("ERR-LEVEL : " + std::to_string(c.exit_code), term.row(2));
    EXPECT_EQ("ERR-CODE[]: " + c.code, term.row(3));
    std::vector<int> pauses = pauses_before_reading();
    pauses.insert(pauses.end(), c.extra_pauses.begin(), c.extra_pauses.end());
    EXPECT_EQ(pauses, term.delays());
    // rfind at position 0 succeeds only when the screen at the stop starts with kHeader.
    EXPECT_EQ(0u, before.rfind(kHeader, 0));
    if (c.code == "?77") {
      const std::string texts =
          "Your Max(/2) version isn't supported by Tavrin yet!"
          "Please use Max(/2) 2.xx or 3.xx or a newer version of Tavrin !";
      // The two messages run on without a break and wrap at 80 columns, onto rows 6 and 7; 18 line
      // breaks then fill out the 25 rows.
      EXPECT_EQ(kHeader + texts.substr(0, 80) + "\n" + texts.substr(80) + std::string(18, '\n'),
                before);
    }
  }
}

class CheckRunCreateTest : public CheckRunTest {
 protected:
  // "/cf" in second place, the only place the check takes it, with "/CHECK" in upper case.
  CheckRunCreateTest() : CheckRunTest({"/CHECK", "/cf"}) {}
};

// With /cf a missing control file is made empty instead of refused with 66, and the listing then
// reports it just as an empty one.
TEST_F(CheckRunCreateTest, CreateSwitchMakesTheControlFileThatIsThenListedAsEmpty) {
  write_file_bytes("tavr.cfg", kValid + "CHECK_FCTL YES\r\n");
  EXPECT_EQ(0, run().exit_code);
  EXPECT_EQ("", read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ("error while reading filearea.ctl !", term_.row(7));
  EXPECT_EQ("No errors found!", term_.row(9));
}

}  // namespace
}  // namespace shell
