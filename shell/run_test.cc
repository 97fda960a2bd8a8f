#include "shell/run.h"

#include <gtest/gtest.h>

#include <new>
#include <regex>
#include <stdexcept>
#include <string>

#include "base/console.h"
#include "base/file_error.h"
#include "base/terminal.h"
#include "base/test/scripted_terminal.h"
#include "shell/program_end.h"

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
      {"a failed file operation", [] { base::fail_file(3, base::FileOp::kOpenRead); }, 3,
       "Runtime error 3 at [0-9A-F]{8}\\.\r\n"},
      {"keyboard input ended", [] { throw base::InputEnded{}; }, 1,
       "Tavrin: keyboard input ended before the run was finished\\.\r\n"},
      {"SIGTERM", [] { throw base::Terminated{15}; }, 143, ""},
      {"out of memory", [] { throw std::bad_alloc(); }, kInternalFault, "Tavrin: internal fault: .*\r\n"},
      {"a broken rule of the code", [] { throw std::logic_error("oops"); }, kInternalFault,
       "Tavrin: internal fault: oops\r\n"},
      {"anything else", [] { throw 42; }, kInternalFault, "Tavrin: internal fault\\.\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::ScriptedTerminal term;
    base::Console con(term);
    const Outcome out = run_to_end(con, c.body);
    EXPECT_EQ(c.exit_code, out.exit_code);
    EXPECT_TRUE(std::regex_match(out.error_line, std::regex(c.error_line))) << out.error_line;
  }
}

// The stop routine draws its screen on the run's console.
TEST(RunToEnd, StopRoutineDrawsItsScreen) {
  base::ScriptedTerminal term;
  base::Console con(term);
  EXPECT_EQ(78, run_to_end(con, [] { stop_program("023", "No filebase-path found!"); }).exit_code);
  EXPECT_EQ("PROGRAMM STOPPED!", term.row(1));
  EXPECT_EQ("ERR-LEVEL : 78", term.row(2));
  EXPECT_EQ("ERR-CODE[]: 023", term.row(3));
}

}  // namespace
}  // namespace shell
