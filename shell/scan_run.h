#ifndef SHELL_SCAN_RUN_H_
#define SHELL_SCAN_RUN_H_

#include <string>
#include <vector>

namespace base {
class PlainOutput;
}  // namespace base

namespace shell {

/// `tavrin /scan DIR [/cfg=<file>]`: walks the tree DIR and writes to `out`, as CSV for
/// /import, one row for each directory that holds a file and is not yet the download path of an
/// area of the configured control files: a name made from its own name (lower case, what Maximus
/// refuses replaced, unique), its name as description, its path as download directory (the path
/// the BBS gets: a table's paths are never joined to FILEBASE_PATH), an empty division. Notes and a
/// summary go to `err`. Writes no file. Returns 0, or 2 when DIR or the configuration cannot be
/// read.
int run_scan(const std::vector<std::string>& args, base::PlainOutput& out, base::PlainOutput& err);

}  // namespace shell

#endif  // SHELL_SCAN_RUN_H_
