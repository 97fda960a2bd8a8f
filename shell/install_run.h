#ifndef SHELL_INSTALL_RUN_H_
#define SHELL_INSTALL_RUN_H_

namespace shell {

struct RunContext;

/// The install questionnaire: asks eight questions and writes a new configuration file.
/// Never returns: every path ends the program with exit code 0.
[[noreturn]] void run_install(RunContext& context);

}  // namespace shell

#endif  // SHELL_INSTALL_RUN_H_
