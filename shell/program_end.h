#ifndef SHELL_PROGRAM_END_H_
#define SHELL_PROGRAM_END_H_

#include <string>

// The runs' own ends. Every way the program ends is a thrown value caught once by the entry
// (shell/run.h), which puts the terminal back and returns the exit code; nothing calls exit(), so
// any run can be driven to its end inside a test. The ends the device and the file layer raise
// are base::InputEnded, base::Terminated (base/terminal.h) and base::RuntimeError
// (base/file_error.h).

namespace shell {

/// An orderly end: the screen is drawn, the process ends with `exit_code` (0 on every orderly end).
struct ProgramEnd {
  int exit_code = 0;
};

/// A refusal through the stop routine: the entry draws the stop screen with `code` and `message`.
struct StopRequest {
  std::string code;
  std::string message;
};

/// Ends the run through the stop routine with a code such as "000" or "NONE" and a message.
[[noreturn]] void stop_program(std::string code, std::string message);

/// Ends the run in order with `exit_code`.
[[noreturn]] void end_program(int exit_code = 0);

}  // namespace shell

#endif  // SHELL_PROGRAM_END_H_
