#ifndef SHELL_PROGRAM_LOG_H_
#define SHELL_PROGRAM_LOG_H_

#include <string>
#include <vector>

namespace base::fs {
class Disk;
class Transaction;
struct LockedFile;
}  // namespace base::fs
namespace base {
class PlainOutput;
}  // namespace base

namespace base::term {
class Console;
}  // namespace base::term
namespace areas::model {
struct NewArea;
}  // namespace areas::model

namespace shell {

/// The log line of an area: "name of filearea: " + name + " (" + description + ")" and the
/// download directory as " [PATH: ...]" in capitals, cut at 255 characters.
std::string log_line_for(const areas::model::NewArea& area);

/// The banner a new log starts with (LF line ends): what a log file is made with when it is
/// missing.
std::string log_banner();

/// Prepares `lines` appended to the locked log `log` (made with its banner first when it does not
/// exist) as a change of `transaction`, in the log's
/// own line ends (a 0x1A at its end is cut, a last line without its line end gets one).
void prepare_log_lines(base::fs::LockedFile& log, const std::vector<std::string>& lines,
                       base::fs::Transaction& transaction, base::fs::Disk& disk);

/// The log without LOGFILE, which is the standard output: each of `lines` after the banner, its
/// text from code page 437 into UTF-8.
void write_log_lines(base::PlainOutput& out, const std::vector<std::string>& lines);

/// The log without LOGFILE in the editor, which is the standard output and so the screen: the
/// banner and `text` on `con` at its cursor, as the old console showed what went to the standard
/// output.
void show_log_line(base::term::Console& con, const std::string& text);

}  // namespace shell

#endif  // SHELL_PROGRAM_LOG_H_
