#ifndef SHELL_COMMAND_LINE_H_
#define SHELL_COMMAND_LINE_H_

#include <iosfwd>
#include <string>
#include <vector>

namespace config {
struct Program;
}

namespace shell {

/// What a start can do, decided by the first two parameters: the five runs on the screen, and the
/// modes that write plain text and take no terminal (/verify, --help, --version).
enum class Dispatch { kHelp, kCheck, kInstall, kEditor, kParameterError, kVerify, kUsage, kVersion };

/// Applies the eight tests to the first two parameters, in order; the first that holds decides.
Dispatch dispatch(const std::string& param1, const std::string& param2);

/// True when `args` ask for a plain-text mode: no screen, no terminal, usable in a pipe.
bool is_plain_mode(const std::vector<std::string>& args);

/// Runs a plain-text mode: output to `out`, errors to `err`; returns the exit code.
int run_plain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// Sets `selected_output` and runs what dispatch() chose; never returns (throws an end).
[[noreturn]] void start(config::Program& program);

/// The help screen; ends the program with exit code 0.
[[noreturn]] void show_help(config::Program& program);
/// The parameter error screen; ends the program with exit code 0.
[[noreturn]] void show_parameter_error(config::Program& program);

}  // namespace shell

#endif  // SHELL_COMMAND_LINE_H_
