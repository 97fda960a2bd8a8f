#ifndef SHELL_PROGRAM_END_H_
#define SHELL_PROGRAM_END_H_

#include <exception>
#include <string>
#include <utility>

// The runs' own ends. Every way the program ends is a thrown value caught once by the entry
// (shell/run.h), which puts the terminal back and returns the exit code; nothing calls exit(), so
// any run can be driven to its end inside a test. The ends the device and the file layer raise
// are base::term::InputEnded, base::term::Terminated (base/term/terminal.h) and
// base::fs::RuntimeError (base/fs/file_error.h).

namespace shell {

/// The exit codes of the runs' own ends, the one table of `--help`, the man page and TAVR.DOK:
/// 0 only where the run did what was asked or the operator chose to end it; the refusals take the
/// codes of sysexits.h. (Runtime errors keep their numbers; 1 is ended keyboard input, 70 a fault
/// of the program, 128 + the signal a signal's end.)
inline constexpr int kExitUsage = 64;      ///< the parameter error screen
inline constexpr int kExitDataError = 65;  ///< install run: an obligatory answer left empty
inline constexpr int kExitNoInput = 66;  ///< a file the run needs is missing (000, 011, ERROR[11])
inline constexpr int kExitCantCreate = 73;  ///< install run: the configuration file exists
inline constexpr int kExitConfig = 78;  ///< the configuration cannot be used (054, 088, ?77, 023)

/// An end after the screen is drawn: the process ends with `exit_code`, and `error_line` (when not
/// empty) goes to standard error once the terminal is put back.
struct ProgramEnd : std::exception {
  ProgramEnd(int code, std::string line) : exit_code(code), error_line(std::move(line)) {}
  const char* what() const noexcept override { return "the end of the run"; }
  int exit_code = 0;
  std::string error_line;
};

/// A refusal through the stop routine: the entry draws the stop screen with `code` and `message`.
struct StopRequest : std::exception {
  StopRequest(std::string c, std::string m) : code(std::move(c)), message(std::move(m)) {}
  const char* what() const noexcept override { return "a refusal through the stop routine"; }
  std::string code;
  std::string message;
};

/// Ends the run through the stop routine with a code such as "000" or "NONE" and a message.
[[noreturn]] void stop_program(std::string code, std::string message);

/// Ends the run with `exit_code` (0: done, or ended by the operator) and, for standard error,
/// `error_line`.
[[noreturn]] void end_program(int exit_code = 0, std::string error_line = {});

}  // namespace shell

#endif  // SHELL_PROGRAM_END_H_
