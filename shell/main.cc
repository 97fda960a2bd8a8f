// Tavrin: adds file areas to a Maximus file-area control file.
#include <string>
#include <unistd.h>
#include <vector>

#include "base/ansi_terminal.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  shell::Outcome outcome;
  {
    base::AnsiTerminal terminal;
    outcome = shell::run(args, terminal);
    terminal.restore();
  }
  // The runtime error line goes out after the terminal is back in its normal mode.
  if (!outcome.error_line.empty())
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, outcome.error_line.data(), outcome.error_line.size());
  return outcome.exit_code;
}
