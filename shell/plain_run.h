#ifndef SHELL_PLAIN_RUN_H_
#define SHELL_PLAIN_RUN_H_

#include <iosfwd>

namespace shell {

struct CommandLine;

/// Runs a plain-text mode (--help, --version, /verify): output to `out`, errors to `err`; no
/// screen, no key, no pause. Returns the exit code; a fault of any kind is said on `err`.
int run_plain(const CommandLine& command_line, std::ostream& out, std::ostream& err);

/// The short usage text of --help.
void write_usage(std::ostream& out);

}  // namespace shell

#endif  // SHELL_PLAIN_RUN_H_
