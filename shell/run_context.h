#ifndef SHELL_RUN_CONTEXT_H_
#define SHELL_RUN_CONTEXT_H_

#include "shell/command_line.h"

namespace base::term {
class Console;
}  // namespace base::term

namespace shell {

/// What every run on the screen works with: the console and the command line.
struct RunContext {
  base::term::Console& console;
  CommandLine command_line;
};

}  // namespace shell

#endif  // SHELL_RUN_CONTEXT_H_
