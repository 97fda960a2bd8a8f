#ifndef SHELL_RUN_H_
#define SHELL_RUN_H_

#include <functional>
#include <string>
#include <vector>

namespace base::term {
class Console;
class Terminal;
}  // namespace base::term

namespace shell {

struct CommandLine;
struct RunContext;

/// How a run ended: the exit code, and the line that goes to standard error after the terminal
/// has been put back (the runtime error line, the note that keyboard input ended, or what went
/// wrong inside the program).
struct Outcome {
  int exit_code = 0;
  std::string error_line;
};

/// Exit code of a fault inside the program itself (out of memory, a broken rule of the code).
inline constexpr int kInternalFault = 70;
/// Exit code of a plain-text mode whose standard output or standard error could not be written
/// (a full disk, a closed pipe): what it found or did is not where it was sent.
inline constexpr int kOutputFailed = 74;

/// Exit code of a start on a terminal smaller than the screens need.
inline constexpr int kTerminalTooSmall = 69;

/// The smallest terminal the screens fit on.
inline constexpr int kMinColumns = 80;
inline constexpr int kMinRows = 24;

/// The program on the screen, for the command line as read once. On a terminal that reports a
/// size below kMinColumns x kMinRows nothing is drawn or written: the run ends at once with
/// kTerminalTooSmall and a line naming the size.
Outcome run_parsed(const CommandLine& command_line, base::term::Terminal& terminal);
/// The same for `args`, the command-line parameters without the program's name.
Outcome run(const std::vector<std::string>& args, base::term::Terminal& terminal);

/// Starts what the command line asks for: a screen, the check, the install run or the editor.
/// Never returns (every run ends by a thrown end).
[[noreturn]] void start(RunContext& context);

/// Runs `body` and turns every way of ending into an outcome; a refusal draws the stop screen on
/// `console` (shell/stop.h). A body that returns ends with exit code 0.
Outcome run_to_end(base::term::Console& console, const std::function<void()>& body);

}  // namespace shell

#endif  // SHELL_RUN_H_
