#ifndef SHELL_COMMAND_LINE_H_
#define SHELL_COMMAND_LINE_H_

#include <string>

namespace config {
struct Program;
}

namespace shell {

/// The five things a start can do, decided by the first two parameters.
enum class Dispatch { kHelp, kCheck, kInstall, kEditor, kParameterError };

/// Applies the eight tests to the first two parameters, in order; the first that holds decides.
Dispatch dispatch(const std::string& param1, const std::string& param2);

/// Sets `selected_output` and runs what dispatch() chose; never returns (throws an end).
[[noreturn]] void start(config::Program& program);

/// The help screen; ends the program with exit code 0.
[[noreturn]] void show_help(config::Program& program);
/// The parameter error screen; ends the program with exit code 0.
[[noreturn]] void show_parameter_error(config::Program& program);

}  // namespace shell

#endif  // SHELL_COMMAND_LINE_H_
