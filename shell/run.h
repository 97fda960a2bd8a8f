#ifndef SHELL_RUN_H_
#define SHELL_RUN_H_

#include <functional>
#include <string>
#include <vector>

namespace base {
class Terminal;
}
namespace config {
struct Program;
}

namespace shell {

/// How a run ended: the exit code, and the line that goes to standard error after the terminal
/// has been put back (the runtime error line, or the note that keyboard input ended).
struct Outcome {
  int exit_code = 0;
  std::string error_line;
};

/// The program: `args` are the command-line parameters without the program's name.
Outcome run(const std::vector<std::string>& args, base::Terminal& terminal);

/// Runs `body` on `program` and turns every way of ending into an outcome; a refusal draws the
/// stop screen (shell/stop.h). A body that returns ends with exit code 0.
Outcome run_to_end(config::Program& program, const std::function<void()>& body);

}  // namespace shell

#endif  // SHELL_RUN_H_
