#ifndef SHELL_STOP_H_
#define SHELL_STOP_H_

#include <string>

namespace config {
struct Program;
}

namespace shell {

/// The stop routine's screen: clears the whole screen in light grey, shows "PROGRAMM STOPPED!",
/// the error level, the code (" ══> OK!" behind exactly "NONE") and the message ("---" when
/// empty), two empty lines; then closes the insertion files when they are open. Returns the exit
/// code, 0. A failure while closing ends by the file-error rule (throws base::RuntimeError).
int finish_stop(config::Program& program, const std::string& code, const std::string& message);

}  // namespace shell

#endif  // SHELL_STOP_H_
