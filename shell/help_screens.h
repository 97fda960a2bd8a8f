#ifndef SHELL_HELP_SCREENS_H_
#define SHELL_HELP_SCREENS_H_

namespace base {
class Console;
}

namespace shell {

/// The help screen ("/?"); ends the program with exit code 0.
[[noreturn]] void show_help(base::Console& con);
/// The parameter error screen, for parameters the program does not know; ends with exit code 64.
[[noreturn]] void show_parameter_error(base::Console& con);

}  // namespace shell

#endif  // SHELL_HELP_SCREENS_H_
