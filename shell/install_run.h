#ifndef SHELL_INSTALL_RUN_H_
#define SHELL_INSTALL_RUN_H_

namespace shell {

struct RunContext;

/// The install questionnaire: asks eight questions and writes a new configuration file.
/// Never returns: ends with exit code 0 when the file is written or the operator aborts, 65 for
/// an empty obligatory answer, 73 when the file exists (nothing is written in either case).
[[noreturn]] void run_install(RunContext& context);

}  // namespace shell

#endif  // SHELL_INSTALL_RUN_H_
