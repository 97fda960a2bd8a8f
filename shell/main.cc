// Tavrin: adds file areas to a Maximus file-area control file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "base/output_stream.h"
#include "base/term/ansi_terminal.h"
#include "shell/command_line.h"
#include "shell/plain_run.h"
#include "shell/run.h"

namespace {

// Started with a standard descriptor closed (cron and some init systems close standard error),
// the next file opened would take its number, and notes meant for standard error would go into
// a directory or a file of the BBS. Each closed one is opened on /dev/null, lowest first, before
// anything else is opened. False when /dev/null cannot be opened.
bool open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open gives the lowest free number: `fd`, as those below it are open by now.
    if (::open("/dev/null", O_RDWR | O_NOCTTY) != fd) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Output that cannot be written safely: no word can be said about it.
  if (!open_standard_descriptors()) return shell::kOutputFailed;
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
  base::term::AnsiTerminal terminal;
  const shell::Outcome outcome = shell::run_parsed(command_line, terminal);
  // The error line goes out after the terminal is back in its normal mode, below the last screen.
  terminal.restore();
  if (!outcome.error_line.empty()) {
    [[maybe_unused]] const ssize_t n =
        ::write(STDERR_FILENO, outcome.error_line.data(), outcome.error_line.size());
  }
  return outcome.exit_code;
}
