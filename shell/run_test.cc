#include "shell/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>

#include "base/fs/file_error.h"
#include "base/term/console.h"
#include "base/term/terminal.h"
#include "base/term/test/scripted_terminal.h"
#include "shell/program_end.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

// Every way a run ends becomes its exit code and the line for standard error; even a fault of the
// program itself ends in order, so that the entry can put the terminal back.
TEST(RunToEnd, EveryEndBecomesAnOutcome) {
  const struct {
    const char* why;
    std::function<void()> body;
    int exit_code;
    std::string error_line;  // a regular expression
  } kCases[] = {
      {"a body that returns", [] {}, 0, ""},
      {"an orderly end", [] { end_program(0); }, 0, ""},
      {"a refusal with a line for standard error", [] { end_program(66, "Tavrin: x\r\n"); }, 66,
       "Tavrin: x\r\n"},
      {"the stop routine ended by the operator", [] { stop_program("NONE", ""); }, 0, ""},
      {"the stop routine's refusal of a missing file", [] { stop_program("011", "x"); }, 66, ""},
      {"the stop routine's refusal of the configuration", [] { stop_program("054", "x"); }, 78, ""},
      {"a failed file operation", [] { base::fs::fail_file(3, base::fs::FileOp::kOpenRead); }, 3,
       "Runtime error 3 at [0-9A-F]{8}\\.\r\n"},
      {"keyboard input ended", [] { throw base::term::InputEnded{}; }, 1,
       "Tavrin: keyboard input ended before the run was finished\\.\r\n"},
      {"SIGTERM", [] { throw base::term::Terminated{15}; }, 143, ""},
      {"out of memory", [] { throw std::bad_alloc(); }, kInternalFault,
       "Tavrin: internal fault: .*\r\n"},
      {"a broken rule of the code", [] { throw std::logic_error("oops"); }, kInternalFault,
       "Tavrin: internal fault: oops\r\n"},
      {"anything else", [] { throw 42; }, kInternalFault, "Tavrin: internal fault\\.\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::term::ScriptedTerminal term;
    base::term::Console con(term);
    const Outcome out = run_to_end(con, c.body);
    EXPECT_EQ(c.exit_code, out.exit_code);
    EXPECT_TRUE(std::regex_match(out.error_line, std::regex(c.error_line))) << out.error_line;
  }
}

// The stop routine draws its screen on the run's console.
TEST(RunToEnd, StopRoutineDrawsItsScreen) {
  base::term::ScriptedTerminal term;
  base::term::Console con(term);
  EXPECT_EQ(78, run_to_end(con, [] { stop_program("023", "No filebase-path found!"); }).exit_code);
  EXPECT_EQ("PROGRAMM STOPPED!", term.row(1));
  EXPECT_EQ("ERR-LEVEL : 78", term.row(2));
  EXPECT_EQ("ERR-CODE[]: 023", term.row(3));
}

// A terminal below 80 x 24 gets one line and a refusal before anything is drawn or written; at
// 80 x 24 and above, and where the size is unknown (a pipe), the run goes on as always. The
// editor with /cf would create the missing control file first thing, so it shows that nothing is
// written.
TEST(Run, RefusesATerminalSmallerThan80x24) {
  const struct {
    std::vector<std::string> args;
    int columns, rows;  // 0: no size reported
    bool refused;
  } kCases[] = {
      {{"/cf"}, 60, 20, true},     {{"/cf"}, 79, 40, true},  {{"/cf"}, 132, 23, true},
      {{"/?"}, 60, 20, true},      {{"/i"}, 60, 20, true},   {{"/check"}, 79, 25, true},
      {{"/checkx"}, 80, 10, true}, {{"/cf"}, 80, 24, false}, {{"/cf"}, 200, 60, false},
      {{"/cf"}, 0, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0] + " at " + std::to_string(c.columns) + "x" + std::to_string(c.rows));
    base::TempDir dir;
    write_config();
    RecordingTerminal term;
    if (c.columns > 0) term.set_size(c.columns, c.rows);
    term.type("0");
    const Outcome out = run(c.args, term);
    EXPECT_EQ(c.refused, std::filesystem::exists("FILEAREA.CTL") == false);
    if (c.refused) {
      EXPECT_EQ(kTerminalTooSmall, out.exit_code);
      EXPECT_EQ("tavrin needs a terminal of at least 80x24; this one is " +
                    std::to_string(c.columns) + "x" + std::to_string(c.rows) + "\n",
                out.error_line);
      EXPECT_EQ(std::string(24, '\n'), term.rows());
      EXPECT_TRUE(term.shots().empty());
      EXPECT_EQ(1u, term.keys_left());
    } else {
      EXPECT_EQ(0, out.exit_code);
      EXPECT_EQ("", out.error_line);
      EXPECT_EQ("PROGRAMM STOPPED!", term.row(1));
    }
  }
}

}  // namespace
}  // namespace shell
