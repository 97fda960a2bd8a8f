#ifndef SHELL_STOP_H_
#define SHELL_STOP_H_

#include <string>

namespace base {
class Console;
}

namespace shell {

/// The stop routine's screen: clears the whole screen in light grey, shows "PROGRAMM STOPPED!",
/// the error level, the code (" ══> OK!" behind exactly "NONE") and the message ("---" when
/// empty), two empty lines. Returns the exit code, 0.
int finish_stop(base::Console& con, const std::string& code, const std::string& message);

}  // namespace shell

#endif  // SHELL_STOP_H_
