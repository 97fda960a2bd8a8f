/*
 * Tests the stop screen by running stop_program through run_to_end on a scripted terminal, then
 * reading its rows, cells and cursor. They check the exit code shown as error level, the OK mark
 * for exactly "NONE", the "---" for an empty message, hex-escaped control characters and the cut
 * of long messages.
 */
#include "shell/stop.h"

#include <gtest/gtest.h>

#include <string>

#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "shell/program_end.h"
#include "shell/run.h"

namespace shell {
namespace {

class StopTest : public testing::Test {
 protected:
  Outcome stop(const std::string& code, const std::string& message) {
    return run_to_end(con_, [&] { stop_program(code, message); });
  }
  std::string row(int y) const { return term_.row(y); }

  base::term::ScriptedTerminal term_;
  base::term::Console con_{term_};
};

TEST_F(StopTest, ShowsCodeAndMessageAndMarksOnlyExactlyNone) {
  const struct {
    std::string code, message;
    std::string code_row, log_row;
    int exit_code;  // also the error level shown: only the operator's end is 0
  } kCases[] = {
      {"NONE", "", "ERR-CODE[]: NONE \xCD\xCD> OK!", "PRG-LOG   : ---", 0},
      {"none", "", "ERR-CODE[]: none", "PRG-LOG   : ---", 78},
      {"NONE ", "", "ERR-CODE[]: NONE", "PRG-LOG   : ---", 78},
      {"NONEX", "", "ERR-CODE[]: NONEX", "PRG-LOG   : ---", 78},
      {"011", "Can't find output-file! [x.ctl]", "ERR-CODE[]: 011",
       "PRG-LOG   : Can't find output-file! [x.ctl]", 66},
      {"000", "No config-file found! [tavr.cfg]", "ERR-CODE[]: 000",
       "PRG-LOG   : No config-file found! [tavr.cfg]", 66},
      // A file name of the configuration with a control character: shown as hex.
      {"011", "Can't find output-file! [x\x1b[2J.ctl]", "ERR-CODE[]: 011",
       "PRG-LOG   : Can't find output-file! [x\\x1b[2J.ctl]", 66},
      {"", " ", "ERR-CODE[]:", "PRG-LOG   :", 78},  // a blank message is not an empty one
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    // A fresh terminal for each case, so no earlier screen shows through.
    base::term::ScriptedTerminal term;
    base::term::Console con(term);
    const Outcome out = run_to_end(con, [&] { stop_program(c.code, c.message); });
    EXPECT_EQ(c.exit_code, out.exit_code);
    EXPECT_EQ("", out.error_line);
    // Compared up to "\n\n\n", where the two empty rows begin.
    EXPECT_EQ("PROGRAMM STOPPED!\nERR-LEVEL : " + std::to_string(c.exit_code) + "\n" + c.code_row +
                  "\n" + c.log_row,
              term.rows().substr(0, term.rows().find("\n\n\n")));
    EXPECT_EQ(1, term.screen().cursor_x());
    EXPECT_EQ(7, term.screen().cursor_y());  // behind the two empty rows
  }
}

// A full screen of x's (80 x 25 = 2000), the work window and yellow with 16 added on blue: the
// stop must widen the window to the whole screen before clearing.
TEST_F(StopTest, ClearsTheWholeScreenInLightGreyOnTheOldBackground) {
  con_.write(std::string(2000, 'x'));
  con_.window(1, 4, 65, 14);
  con_.textcolor(14 + 16);
  con_.textbackground(1);
  con_.gotoxy(10, 5);
  EXPECT_EQ(0, stop("NONE", "").exit_code);
  EXPECT_EQ("", row(5));
  EXPECT_EQ("", row(25));
  // Foreground 7 from the stop's textcolor, background 1 kept from before.
  EXPECT_EQ((base::term::Cell{'P', 7, 1, false}), term_.screen().cell(1, 1));
  EXPECT_EQ((base::term::Cell{' ', 7, 1, false}), term_.screen().cell(80, 25));
  // "ERR-CODE[]: NONE" is 16 characters, so the mark starts at column 17 and its 'O' falls on
  // column 22.
  EXPECT_EQ((base::term::Cell{'O', 7, 1, false}), term_.screen().cell(22, 3));
}

TEST_F(StopTest, LongMessageIsCutAt255AndWrapsAtColumn80) {
  std::string message;
  for (int i = 0; i < 250; ++i) message += static_cast<char>('a' + i % 26);
  EXPECT_EQ(78, stop("023", message).exit_code);
  // 12 characters of label plus 243 of message make the 255 that show.
  const std::string line = "PRG-LOG   : " + message.substr(0, 243);
  EXPECT_EQ(line.substr(0, 80), row(4));
  EXPECT_EQ(line.substr(80, 80), row(5));
  EXPECT_EQ(line.substr(160, 80), row(6));
  EXPECT_EQ(line.substr(240), row(7));
  EXPECT_EQ(15u, row(7).size());
  // Rows 4 to 7 hold the line, rows 8 and 9 are the two empty ones.
  EXPECT_EQ(10, term_.screen().cursor_y());
}

}  // namespace
}  // namespace shell
