#ifndef AREAS_AREA_CHECK_H_
#define AREAS_AREA_CHECK_H_

#include <optional>
#include <string>
#include <vector>

#include "areas/control_file.h"

namespace base {
struct LockedFile;
}
namespace config {
struct Settings;
}

// The checks a new area passes before its block is written, so that Maximus compiles the block to
// exactly what the sysop typed: a name of one word without ".", "%" or ";", no "%" or ";" in any
// value, no line longer than Maximus reads, no open block where the block goes, and a full name
// that the control file does not have yet. A failed check is one short reason (code page 437)
// that names the rule and, where it helps, the fix.

namespace areas {

struct NewArea;

/// A block to be written: its name, and the division it goes into (empty: the end of the file).
struct AreaToWrite {
  std::string name;
  std::string division;
};

/// What stands where a block would go.
struct Placement {
  std::string full_name;     ///< the name with the prefixes of the divisions open there
  long open_block_line = 0;  ///< a block left open there: its line, or 0
  std::string open_block_name;
  long taken_line = 0;       ///< an area of the same full name: its line, or 0
};

/// The control file read once for `areas`: where each block would go (behind the first line that
/// opens its division, by the insertion's rule, else at the end) and what stands there.
struct Located {
  int error = 0;  ///< errno of a failure to read the file; a missing file is an empty one
  std::vector<Placement> placements;
};

Located locate(const std::string& path, Syntax syntax, const std::vector<AreaToWrite>& areas);
/// The same for the open control file `fd` (a file locked for writing; -1 for one that does not
/// exist yet).
Located locate(int fd, Syntax syntax, const std::vector<AreaToWrite>& areas);

/// The checks that need no control file: name, values and line lengths of the block `settings`
/// and `area` make. `into_division` tells whether the block goes into `area.division`.
std::optional<std::string> check_fields(const config::Settings& settings, const NewArea& area,
                                        bool into_division);

/// The check of the download line alone, for a download directory `download` as typed or found
/// on disk: a control character, "%" or ";" in it, or longer than Maximus reads.
std::optional<std::string> check_download(const config::Settings& settings, const std::string& download);

/// The reason to refuse a block at `placement` in the control file shown as `file`, if any.
std::optional<std::string> check_placement(const Placement& placement, const std::string& file,
                                           bool max2);

/// The checks of one area of the form that need its control file `ctl` (locked; shown as `file`):
/// no open block where the block goes, a full name not yet taken. Made under the control file's
/// lock, so that an area another run has just written counts. A control file that cannot be read
/// ends the run by the file-error rule.
std::optional<std::string> check_in_file(const config::Settings& settings, const NewArea& area,
                                         bool into_division, const base::LockedFile& ctl,
                                         const std::string& file);

}  // namespace areas

#endif  // AREAS_AREA_CHECK_H_
