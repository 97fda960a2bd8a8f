#ifndef SHELL_PROGRAM_LOG_H_
#define SHELL_PROGRAM_LOG_H_

#include <iosfwd>
#include <string>
#include <vector>

namespace base {
class Console;
}
namespace areas {
struct NewArea;
}

namespace shell {

/// The log line of an area: "name of filearea: " + name + " (" + description + ")" and the
/// download directory as " [PATH: ...]" in capitals, cut at 255 characters.
std::string log_line_for(const areas::NewArea& area);

/// Adds `lines` to the program log `log_file` (not empty), in one opening, creating the file with
/// its banner first when it does not exist. The caller holds the lock of the log's directory.
void append_log_lines(const std::string& log_file, const std::vector<std::string>& lines);

/// The log without LOGFILE, which is the standard output: each of `lines` after the banner, its
/// text from code page 437 into UTF-8.
void write_log_lines(std::ostream& out, const std::vector<std::string>& lines);

/// Adds `text` as one line to the program log `log_file`, creating the file with its five banner
/// lines first when it does not exist. Opens and closes the file on every call. The caller holds
/// the lock of the log's directory (base/file_lock.h), so two runs never both make the log. The
/// empty name (no LOGFILE line) shows the banner and the line on `con` at its cursor instead, as
/// the old console showed what went to the standard output.
void write_log_line(base::Console& con, const std::string& log_file, const std::string& text);

}  // namespace shell

#endif  // SHELL_PROGRAM_LOG_H_
