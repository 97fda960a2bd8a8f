#ifndef SHELL_IMPORT_RUN_H_
#define SHELL_IMPORT_RUN_H_

#include <string>
#include <vector>

namespace base {
class PlainOutput;
}  // namespace base

namespace shell {

/// `tavrin /import FILE [/cfg=<file>]`: FILE (a file, a pipe, or "-" for standard input; read as
/// a stream by shell/import_table.h) is a CSV table (UTF-8) with a header naming its columns in
/// any order: name, desc, download (required), and the optional columns of
/// areas/model/import_plan.h (kImportColumns). Every row gets the checks of the form and is
/// checked against the other rows; a row that fails is reported on `out` as "FILE:LINE: message"
/// and nothing is written (exit code 1). Otherwise all areas are written under one lock, each
/// control file in one pass (one rebuild with one backup "tavr.$$$", or one append), one log line
/// per area, then each division made and each area added, and a summary line (exit code 0). A
/// value its file cannot hold (an Override for an areas.toml) is named on `err`, area by area, the
/// rest written (exit code 1). A missing areas.toml under VERSION NG is made with its folders.
/// Exit code 2 when FILE or the configuration cannot be read.
int run_import(const std::vector<std::string>& args, base::PlainOutput& out,
               base::PlainOutput& err);

}  // namespace shell

#endif  // SHELL_IMPORT_RUN_H_
