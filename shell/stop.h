#ifndef SHELL_STOP_H_
#define SHELL_STOP_H_

#include <string>

namespace base::term {
class Console;
}  // namespace base::term

namespace shell {

/// The exit code of a stop with `code`: 0 for exactly "NONE" (the operator ended the run), 66 for
/// a missing file ("000", "011"), 78 for every other refusal of the configuration.
int stop_exit_code(const std::string& code);

/// The stop routine's screen: clears the whole screen in light grey, shows "PROGRAMM STOPPED!",
/// the error level (the exit code), the code (" ══> OK!" behind exactly "NONE") and the message
/// ("---" when empty), two empty lines. Returns the exit code.
int finish_stop(base::term::Console& con, const std::string& code, const std::string& message);

}  // namespace shell

#endif  // SHELL_STOP_H_
