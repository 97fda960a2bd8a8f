/*
 * Checks the command line and the first screens: a table of parameter pairs against dispatch, the
 * help and parameter-error screens row by row with their colours and pauses, the clearing before
 * those screens, and the plain-text modes run through run_plain. PauseShots keeps the screen text
 * as it stood at each delay, so a test can tell what was shown while the program waited.
 * expect_rows compares rows by text and by the colour of their first and last cells.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "shell/plain_run.h"
#include "shell/run.h"
#include "shell/run_context.h"

namespace shell {
namespace {

TEST(CommandLine, FirstTwoParametersChooseTheRun) {
  // Longer than 255 characters; after the cut it still reads "cfg=" and so chooses the editor.
  const std::string k300 = "/cfg=" + std::string(295, 'c');
  const struct {
    std::string p1, p2;
    Dispatch want;
  } kCases[] = {
      {"", "", Dispatch::kEditor},  // no parameters
      {"/?", "", Dispatch::kHelp},
      {"-?", "", Dispatch::kHelp},
      {"/?", "/i", Dispatch::kHelp},  // whatever follows
      {"/??", "", Dispatch::kParameterError},
      {"?", "", Dispatch::kParameterError},
      {"/check", "", Dispatch::kCheck},
      {"/CHECK", "", Dispatch::kCheck},
      {"-Check", "", Dispatch::kCheck},
      {"/check", "/cfg=my.cfg", Dispatch::kCheck},
      {"/checkx", "", Dispatch::kParameterError},
      {"xcheck", "", Dispatch::kParameterError},
      {"/i", "", Dispatch::kInstall},
      {"-i", "", Dispatch::kInstall},
      {"/I", "", Dispatch::kInstall},
      {"-I", "/cfg=my.cfg", Dispatch::kInstall},
      {"/install", "", Dispatch::kParameterError},
      {"i", "", Dispatch::kParameterError},
      {"/cfg=d:\\max\\my.cfg", "", Dispatch::kEditor},
      {"-CFG=my.cfg", "", Dispatch::kEditor},
      {"xcfg=my.cfg", "", Dispatch::kEditor},   // the first character is not examined
      {"/CfG=", "", Dispatch::kEditor},         // five characters are enough
      {"/cfg", "", Dispatch::kParameterError},  // four are not
      {"cfg=my.cfg", "", Dispatch::kParameterError},
      {k300, "", Dispatch::kEditor},
      {"/cf", "", Dispatch::kEditor},
      {"-CF", "", Dispatch::kEditor},
      {"/Cf", "", Dispatch::kEditor},
      {"/cfx", "", Dispatch::kParameterError},
      {"cf", "", Dispatch::kParameterError},
      {"/cf", "/cfg=my.cfg", Dispatch::kEditor},
      {"/cfg=my.cfg", "/cf", Dispatch::kEditor},
      {"/x", "/cfg=my.cfg", Dispatch::kEditor},  // by the second parameter
      {"/x", "xCFG=", Dispatch::kEditor},
      {"/x", "/cfg", Dispatch::kParameterError},
      {"/x", "/cf", Dispatch::kParameterError},
      {"/x", "", Dispatch::kParameterError},
      {"/x", "/?", Dispatch::kParameterError},
      {"/verify", "", Dispatch::kVerify},
      {"-VERIFY", "FILEAREA.CTL", Dispatch::kVerify},
      {"/Verify", "/cfg=my.cfg", Dispatch::kVerify},
      {"/verifyx", "", Dispatch::kParameterError},
      {"/scan", "/srv/cdrom", Dispatch::kScan},
      {"-SCAN", "", Dispatch::kScan},
      {"/Import", "areas.csv", Dispatch::kImport},
      {"/imports", "", Dispatch::kParameterError},
      {"-Export", "FILEAREA.CTL", Dispatch::kExport},
      {"--help", "", Dispatch::kUsage},
      {"--version", "/cf", Dispatch::kVersion},
      {"--HELP", "", Dispatch::kParameterError},
      {"-help", "", Dispatch::kParameterError},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.p1 + " " + c.p2);
    EXPECT_EQ(c.want, dispatch(c.p1, c.p2));
  }
}

// The scripted terminal that also keeps the screen as it stood at each pause.
class PauseShots : public base::term::ScriptedTerminal {
 public:
  // The rows are copied before the base delay runs, so each shot is the screen at the start of the
  // pause.
  void delay(int ms, base::term::Wake wake) override {
    at_pause_.push_back(rows());
    ScriptedTerminal::delay(ms, wake);
  }
  std::vector<std::string> at_pause_;
};

struct Row {
  int y;
  // With -1 the colours are skipped, which also keeps an empty row from asking for column 0.
  int colour;  // of the row's first cell; -1 for an empty row
  std::string text;
};

void expect_rows(const base::term::ScriptedTerminal& term, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.y);
    EXPECT_EQ(r.text, term.row(r.y));
    if (r.colour >= 0) {
      EXPECT_EQ(r.colour, term.screen().cell(1, r.y).fg);
      // The last cell is checked as well, so a colour that changed partway through the row is
      // caught.
      EXPECT_EQ(r.colour, term.screen().cell(static_cast<int>(r.text.size()), r.y).fg);
    }
  }
}

const std::string kTitle = std::string("\xFE Tavrin {Quorvel} ") + base::kVersion;

TEST(CommandLine, HelpScreen) {
  PauseShots term;
  // "/x" follows "/?" and is ignored: the help screen still ends with 0.
  const Outcome out = run({"/?", "/x"}, term);
  EXPECT_EQ(0, out.exit_code);
  EXPECT_EQ("", out.error_line);
  const std::string line6 = "  All parameters can be used with \"-\" or \"/\" !!!";
  expect_rows(
      term,
      {
          {1, 11, kTitle},
          {2, 11, base::kNotice},
          {3, -1, ""},
          {4, 14, "parameters:"},
          {5, 9, std::string(11, '\xCD')},
          {6, 12, line6},
          {7, -1, ""},
          {8, 10, "     <NO SETTING>   : normal start of Tavrin"},
          {9, 10, "     /cfg=<file>    : path\\filename of cfg-file [optional!]"},
          {10, 10, "     /?             : show this help screen"},
          {11, 10, "     /i             : start Tavrin INSTALL"},
          {12, 10, "     /cf            : start Tavrin and create a FILEAREA.CTL!"},
          {13, 10, "     /check         : check all settings in TAVR.CFG"},
          {14, 10, "     /verify        : check the control files as Maximus reads them"},
          {15, 10, "     /scan <dir>    : list the new areas of a directory tree as CSV"},
          {16, 10, "     /import <csv>  : add all areas of a CSV table; /export <file> makes one"},
          {17, -1, ""},
          {20, -1, ""},
          {25, -1, ""},
      });
  // The contact block: heading, its underline just as long, an empty row, four lines; the screen
  // is full and nothing has scrolled.
  const std::string heading = term.row(18);
  EXPECT_FALSE(heading.empty());
  expect_rows(term, {{18, 14, heading}, {19, 9, std::string(heading.size(), '\xCD')}});
  for (int y = 21; y <= 24; ++y) {
    SCOPED_TRACE(y);
    EXPECT_FALSE(term.row(y).empty());
    EXPECT_EQ(13, term.screen().cell(1, y).fg);
  }
  // Cursor at column 1 of row 25 means the 25th row was reached without scrolling.
  EXPECT_EQ(1, term.screen().cursor_x());
  EXPECT_EQ(25, term.screen().cursor_y());
  // One pause of 600 ms, with only the title and the notice on the screen.
  EXPECT_EQ(std::vector<int>{600}, term.delays());
  ASSERT_EQ(1u, term.at_pause_.size());
  // Title and notice on rows 1 and 2, then 23 breaks for the empty rows 3 to 25: the pause comes
  // before the help text.
  EXPECT_EQ(kTitle + "\n" + base::kNotice + std::string(23, '\n'), term.at_pause_[0]);
}

TEST(CommandLine, ParameterErrorScreen) {
  // "/cf" in second place does not rescue an unknown first parameter, and a "/cfg=" in third place
  // is not read.
  const std::vector<std::vector<std::string>> kStarts = {
      {"/x"}, {"/x", "/cf"}, {"/x", "/y", "/cfg=a"}};
  for (const auto& args : kStarts) {
    SCOPED_TRACE(args.back());
    PauseShots term;
    const Outcome out = run(args, term);
    EXPECT_EQ(64, out.exit_code);  // a refusal: a script must see it
    EXPECT_EQ("", out.error_line);
    expect_rows(term, {
                          {1, 11, kTitle},
                          {2, 11, base::kNotice},
                          {3, -1, ""},
                          {5, 14, "             See TAVR.DOK for help!"},
                          {6, -1, ""},
                          {7, -1, ""},
                      });
    // The head is 13 characters in light red; the 49-character message after it runs in yellow
    // from column 14 to column 62.
    const std::string head = "\xFE ERROR[54]: ";
    EXPECT_EQ(head + "parameter error! - Please check your settings ...", term.row(4));
    EXPECT_EQ(12, term.screen().cell(1, 4).fg);
    EXPECT_EQ(12, term.screen().cell(13, 4).fg);
    EXPECT_EQ(14, term.screen().cell(14, 4).fg);
    EXPECT_EQ(14, term.screen().cell(62, 4).fg);
    EXPECT_EQ(7, term.screen().cursor_y());
    EXPECT_EQ(std::vector<int>{500}, term.delays());
    ASSERT_EQ(1u, term.at_pause_.size());
    EXPECT_EQ(kTitle + "\n" + base::kNotice + std::string(23, '\n'), term.at_pause_[0]);
  }
}

// Whatever the screen showed before, the help and error screens start on a cleared one.
TEST(CommandLine, ScreensStartCleared) {
  // 1999 characters fill all but one cell of 80 columns by 25 rows, so no scrolling clears them
  // first.
  for (const char* arg : {"/?", "/x"}) {
    SCOPED_TRACE(arg);
    base::term::ScriptedTerminal term;
    base::term::Console con(term);
    RunContext context{con, parse_command_line({arg})};
    con.write(std::string(1999, '#'));
    // start is the entry that picks the run from the context's dispatch, as a real start does.
    run_to_end(con, [&] { start(context); });
    EXPECT_EQ(std::string::npos, term.rows().find('#'));
  }
}

// --help, --version and /verify write plain text and take no screen, so they work in a pipe;
// everything else belongs to the screen.
TEST(CommandLine, PlainTextModes) {
  EXPECT_TRUE(is_plain_mode(parse_command_line({"--version"})));
  EXPECT_TRUE(is_plain_mode(parse_command_line({"--help", "x"})));
  EXPECT_TRUE(is_plain_mode(parse_command_line({"-verify", "a", "b"})));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"/?"}, {"/check"}, {"/x", "/verify"}, {"--helpx"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_FALSE(is_plain_mode(parse_command_line(args)));
  }

  std::ostringstream out, err;
  EXPECT_EQ(0, run_plain(parse_command_line({"--version"}), out, err));
  // The version is printed as "tavrin", a space and the version number, on one line.
  EXPECT_EQ("tavrin " + std::string(base::kVersionNumber) + "\n", out.str());

  out.str("");
  EXPECT_EQ(0, run_plain(parse_command_line({"--help"}), out, err));
  for (const char* part :
       {"tavrin [/cfg=FILE]", "tavrin /cf", "tavrin /i", "tavrin /check", "tavrin /?",
        "tavrin /verify FILE", "tavrin /scan DIR", "tavrin /import CSV", "--version", "TAVR.DOK"}) {
    EXPECT_NE(std::string::npos, out.str().find(part)) << part;
  }
  EXPECT_EQ("", err.str());

  // The directory is made by TempDir and missing.ctl is never written into it, so /verify ends
  // with 2.
  base::TempDir dir;
  EXPECT_EQ(2, run_plain(parse_command_line({"/verify", "missing.ctl"}), out, err));
}

}  // namespace
}  // namespace shell
