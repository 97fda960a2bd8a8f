#ifndef SHELL_PLAIN_RUN_H_
#define SHELL_PLAIN_RUN_H_

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plain_output.h"
#include "config/settings.h"

namespace shell {

struct CommandLine;

/// The configuration a plain-text mode reads: the one a "/cfg=<file>" parameter at `at` names,
/// or "tavr.cfg".
std::string plain_config_file(const std::vector<std::string>& args, std::size_t at);

/// What every plain-text mode says on `err` when the configuration `config_file` it reads does not
/// exist: that and how to make one or name another.
void report_no_config(base::PlainOutput& err, const std::string& config_file);

/// Reads and checks the configuration for a plain-text mode; on a refusal says why on `err`
/// and gives nothing. A mode that `writes` (/import, and /scan, whose table /import writes) takes
/// a first output file that is a missing areas.toml, which the write makes; for any other missing
/// one it says what makes it.
std::optional<config::Settings> plain_settings(const std::string& config_file,
                                               base::PlainOutput& err, bool writes = false);

/// "NAME: cannot be read (the system's text for `error`)" on `err`.
void report_unreadable(base::PlainOutput& err, const std::string& name, int error);
/// "NAME: cannot be read (`reason`)" on `err`.
void report_unreadable(base::PlainOutput& err, const std::string& name, const std::string& reason);

/// Reads the areas.toml `path` whole into `text`, as /verify and /export read it: a file over
/// areas::ng::kNgMaxFileSize (by its size on disk, or by what was read) is refused before more of
/// it is read, `text` left empty. Returns nothing, or why it cannot be read, for report_unreadable.
std::optional<std::string> read_ng_text(const std::string& path, std::string& text);

/// One problem found in `file` as "FILE:LINE: message" ("FILE: message" when `line` is 0), the
/// message turned from code page 437 into UTF-8 (control characters of both escaped, as `out`
/// writes every text).
void report_problem(base::PlainOutput& out, const std::string& file, long line,
                    std::string_view cp437_message);

/// `n` and the word for it: "1 directory", "2 directories" (`one` for 1, `many` otherwise).
std::string counted(long n, std::string_view one, std::string_view many);

/// Runs a plain-text mode (--help, --version, /verify): output to `out`, errors to `err`, both
/// through base::PlainOutput (every text but the program's own words escaped); no screen, no
/// key, no pause. Returns the exit code; a fault of any kind is said on `err`.
int run_plain(const CommandLine& command_line, std::ostream& out, std::ostream& err);

/// For the plain modes, which have no terminal to take a signal in: SIGTERM, SIGHUP, SIGINT and
/// SIGQUIT remove the lock files the run holds, then end it as the signal does.
void clean_up_on_ending_signals();

}  // namespace shell

#endif  // SHELL_PLAIN_RUN_H_
