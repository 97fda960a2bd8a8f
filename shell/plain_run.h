#ifndef SHELL_PLAIN_RUN_H_
#define SHELL_PLAIN_RUN_H_

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"

namespace shell {

struct CommandLine;

/// The configuration a plain-text mode reads: the one a "/cfg=<file>" parameter at `at` names,
/// or "tavr.cfg".
std::string plain_config_file(const std::vector<std::string>& args, std::size_t at);

/// Reads and checks the configuration for a plain-text mode; on a refusal says why on `err`
/// and gives nothing.
std::optional<config::Settings> plain_settings(const std::string& config_file, std::ostream& err);

/// Runs a plain-text mode (--help, --version, /verify): output to `out`, errors to `err`; no
/// screen, no key, no pause. Returns the exit code; a fault of any kind is said on `err`.
int run_plain(const CommandLine& command_line, std::ostream& out, std::ostream& err);

/// The short usage text of --help.
void write_usage(std::ostream& out);

}  // namespace shell

#endif  // SHELL_PLAIN_RUN_H_
