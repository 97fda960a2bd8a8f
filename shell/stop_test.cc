#include "shell/stop.h"

#include <gtest/gtest.h>

#include <string>

#include "base/console.h"
#include "base/program_end.h"
#include "base/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "config/program.h"
#include "shell/run.h"

namespace shell {
namespace {

class StopTest : public testing::Test {
 protected:
  Outcome stop(const std::string& code, const std::string& message) {
    return run_to_end(program_, [&] { base::stop_program(code, message); });
  }
  std::string row(int y) const { return term_.row(y); }

  base::ScriptedTerminal term_;
  base::Console con_{term_};
  config::Program program_{con_};
};

TEST_F(StopTest, ShowsCodeAndMessageAndMarksOnlyExactlyNone) {
  const struct {
    std::string code, message;
    std::string code_row, log_row;
  } kCases[] = {
      {"NONE", "", "ERR-CODE[]: NONE \xCD\xCD> OK!", "PRG-LOG   : ---"},
      {"none", "", "ERR-CODE[]: none", "PRG-LOG   : ---"},
      {"NONE ", "", "ERR-CODE[]: NONE", "PRG-LOG   : ---"},
      {"NONEX", "", "ERR-CODE[]: NONEX", "PRG-LOG   : ---"},
      {"011", "Can't find output-file! [x.ctl]", "ERR-CODE[]: 011",
       "PRG-LOG   : Can't find output-file! [x.ctl]"},
      {"000", "No config-file found!", "ERR-CODE[]: 000", "PRG-LOG   : No config-file found!"},
      {"", " ", "ERR-CODE[]:", "PRG-LOG   :"},  // a blank message is not an empty one
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    base::ScriptedTerminal term;
    base::Console con(term);
    config::Program p(con);
    const Outcome out = run_to_end(p, [&] { base::stop_program(c.code, c.message); });
    EXPECT_EQ(0, out.exit_code);
    EXPECT_EQ("", out.error_line);
    EXPECT_EQ("PROGRAMM STOPPED!\nERR-LEVEL : 0\n" + c.code_row + "\n" + c.log_row,
              term.rows().substr(0, term.rows().find("\n\n\n")));
    EXPECT_EQ(1, term.screen().cursor_x());
    EXPECT_EQ(7, term.screen().cursor_y());  // behind the two empty rows
  }
}

TEST_F(StopTest, ClearsTheWholeScreenInLightGreyOnTheOldBackground) {
  con_.write(std::string(2000, 'x'));
  con_.window(1, 4, 65, 14);
  con_.textcolor(14 + 16);
  con_.textbackground(1);
  con_.gotoxy(10, 5);
  EXPECT_EQ(0, stop("NONE", "").exit_code);
  EXPECT_EQ("", row(5));
  EXPECT_EQ("", row(25));
  EXPECT_EQ((base::Cell{'P', 7, 1, false}), term_.screen().cell(1, 1));
  EXPECT_EQ((base::Cell{' ', 7, 1, false}), term_.screen().cell(80, 25));
  EXPECT_EQ((base::Cell{'O', 7, 1, false}), term_.screen().cell(22, 3));
}

TEST_F(StopTest, LongMessageIsCutAt255AndWrapsAtColumn80) {
  std::string message;
  for (int i = 0; i < 250; ++i) message += static_cast<char>('a' + i % 26);
  EXPECT_EQ(0, stop("023", message).exit_code);
  const std::string line = "PRG-LOG   : " + message.substr(0, 243);
  EXPECT_EQ(line.substr(0, 80), row(4));
  EXPECT_EQ(line.substr(80, 80), row(5));
  EXPECT_EQ(line.substr(160, 80), row(6));
  EXPECT_EQ(line.substr(240), row(7));
  EXPECT_EQ(15u, row(7).size());
  EXPECT_EQ(10, term_.screen().cursor_y());
}

// An insertion leaves the rebuilt control file and the temporary file open with their last
// lines in the buffer; only closing them puts those lines on disk.
TEST_F(StopTest, ClosesTheInsertionFilesWhenTheyAreOpen) {
  base::TempDir dir;
  program_.insertion_ctl_file.bind("FILEAREA.CTL");
  program_.insertion_ctl_file.create();
  program_.insertion_ctl_file.write_line("FileArea New");
  program_.insertion_tmp_file.bind("tavr.$$$");
  program_.insertion_tmp_file.create();
  program_.insertion_tmp_file.write_line("old");
  program_.insertion_files_open = true;

  EXPECT_EQ(0, stop("NONE", "").exit_code);
  EXPECT_EQ("FileArea New\n", base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ("old\n", base::read_file_bytes("tavr.$$$"));
  EXPECT_FALSE(program_.insertion_ctl_file.is_open());
  EXPECT_FALSE(program_.insertion_tmp_file.is_open());
}

TEST_F(StopTest, LeavesTheInsertionFilesAloneWithoutAnInsertion) {
  base::TempDir dir;
  program_.insertion_ctl_file.bind("FILEAREA.CTL");
  program_.insertion_ctl_file.create();
  program_.insertion_ctl_file.write_line("buffered");
  // Closed and never opened: closing either would be error 103.
  EXPECT_EQ(0, stop("NONE", "").exit_code);
  EXPECT_TRUE(program_.insertion_ctl_file.is_open());
  EXPECT_EQ("", base::read_file_bytes("FILEAREA.CTL"));
}

// Closing can still fail (a full disk): the run then ends by the file-error rule, after the
// stop screen has been drawn.
TEST_F(StopTest, FailedCloseEndsWithTheRuntimeError) {
  program_.insertion_ctl_file.bind("/dev/full");
  program_.insertion_ctl_file.create();
  program_.insertion_ctl_file.write_line("lost");
  program_.insertion_tmp_file.bind("/dev/null");
  program_.insertion_tmp_file.create();
  program_.insertion_files_open = true;
  const Outcome out = stop("NONE", "");
  EXPECT_EQ(101, out.exit_code);
  EXPECT_EQ(0u, out.error_line.find("Runtime error 101 at "));
  EXPECT_EQ("PROGRAMM STOPPED!", row(1));
}

}  // namespace
}  // namespace shell
