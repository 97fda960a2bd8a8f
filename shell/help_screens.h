#ifndef SHELL_HELP_SCREENS_H_
#define SHELL_HELP_SCREENS_H_

namespace base::term {
class Console;
}  // namespace base::term

namespace shell {

/// The help screen ("/?"); ends the program with exit code 0.
[[noreturn]] void show_help(base::term::Console& con);
/// The parameter error screen, for parameters the program does not know; ends with exit code 64.
[[noreturn]] void show_parameter_error(base::term::Console& con);

}  // namespace shell

#endif  // SHELL_HELP_SCREENS_H_
