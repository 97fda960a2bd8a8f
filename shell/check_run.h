#ifndef SHELL_CHECK_RUN_H_
#define SHELL_CHECK_RUN_H_

namespace shell {

struct RunContext;

/// The configuration check: reads and validates "tavr.cfg", lists the areas of the first control
/// file when CHECK_FCTL is YES, and reports "No errors found!". Never returns.
[[noreturn]] void run_check(RunContext& context);

}  // namespace shell

#endif  // SHELL_CHECK_RUN_H_
