#ifndef CONFIG_INSTALL_QUESTIONS_H_
#define CONFIG_INSTALL_QUESTIONS_H_

namespace config {

struct Program;

/// The install questionnaire: asks eight questions and writes a new configuration file.
/// Never returns: every path ends the program with exit code 0 (base::end_program).
[[noreturn]] void run_install(Program& program);

}  // namespace config

#endif  // CONFIG_INSTALL_QUESTIONS_H_
