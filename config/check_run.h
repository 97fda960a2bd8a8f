#ifndef CONFIG_CHECK_RUN_H_
#define CONFIG_CHECK_RUN_H_

namespace config {

struct Program;

/// The configuration check: reads and validates the settings, lists the areas of the first
/// control file when CHECK_FCTL is YES, and reports "No errors found!". Never returns.
[[noreturn]] void run_check(Program& program);

}  // namespace config

#endif  // CONFIG_CHECK_RUN_H_
