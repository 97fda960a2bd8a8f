#ifndef BASE_PROGRAM_END_H_
#define BASE_PROGRAM_END_H_

#include <cstdint>
#include <string>

// Every way the program ends is one of these types, thrown from wherever the end happens and
// caught once by the entry (shell/run.h), which puts the terminal back and returns the exit code.
// Nothing below the entry calls exit(); so any run can be driven to its end inside a test.

namespace base {

/// An orderly end: the screen is drawn, the process ends with `exit_code` (0 on every orderly end).
struct ProgramEnd {
  int exit_code = 0;
};

/// A refusal through the stop routine: the entry draws the stop screen with `code` and `message`.
struct StopRequest {
  std::string code;
  std::string message;
};

/// The common file-error rule: "Runtime error <number> at <location>." on standard error, and
/// `number` as the exit code.
struct RuntimeError {
  int number = 0;
  std::uint32_t location = 0;
};

/// Keyboard input ended (a pipe closed, or a test script ran out) while the program waited.
struct InputEnded {};

/// SIGTERM or SIGHUP arrived; the program ends at its next wait with exit code 128 + `signal`.
struct Terminated {
  int signal = 0;
};

/// Ends the run through the stop routine with a code such as "000" or "NONE" and a message.
[[noreturn]] void stop_program(std::string code, std::string message);

/// Ends the run in order with `exit_code`.
[[noreturn]] void end_program(int exit_code = 0);

}  // namespace base

#endif  // BASE_PROGRAM_END_H_
