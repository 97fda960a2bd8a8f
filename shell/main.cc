// Tavrin: adds file areas to a Maximus file-area control file.
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "base/ansi_terminal.h"
#include "base/output_stream.h"
#include "shell/command_line.h"
#include "shell/plain_run.h"
#include "shell/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const shell::CommandLine command_line = shell::parse_command_line(args);
  // /verify, /scan, /import, --help and --version write plain text and leave the terminal alone.
  // A closed pipe or a file-size limit must not end them without a word: ignored, the signals
  // become failed writes (EPIPE, EFBIG), which the runs report.
  if (shell::is_plain_mode(command_line)) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    shell::clean_up_on_ending_signals();
    base::OutputStream out(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1 ? base::Buffering::kLine
                                                                       : base::Buffering::kFull);
    base::OutputStream err(STDERR_FILENO, base::Buffering::kNone);
    return shell::run_plain(command_line, out, err);
  }
  base::AnsiTerminal terminal;
  const shell::Outcome outcome = shell::run_parsed(command_line, terminal);
  // The error line goes out after the terminal is back in its normal mode, below the last screen.
  terminal.restore();
  if (!outcome.error_line.empty()) {
    [[maybe_unused]] const ssize_t n =
        ::write(STDERR_FILENO, outcome.error_line.data(), outcome.error_line.size());
  }
  return outcome.exit_code;
}
