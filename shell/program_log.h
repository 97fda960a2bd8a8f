#ifndef SHELL_PROGRAM_LOG_H_
#define SHELL_PROGRAM_LOG_H_

#include <string>

namespace shell {

/// Adds `text` as one line to the program log `log_file`, creating the file with its five banner
/// lines first when it does not exist. Opens and closes the file on every call; the empty name
/// writes to standard output.
void write_log_line(const std::string& log_file, const std::string& text);

}  // namespace shell

#endif  // SHELL_PROGRAM_LOG_H_
