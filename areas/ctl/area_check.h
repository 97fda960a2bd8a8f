#ifndef AREAS_CTL_AREA_CHECK_H_
#define AREAS_CTL_AREA_CHECK_H_

#include <optional>
#include <string>
#include <vector>

#include "areas/ctl/control_file.h"

namespace base::fs {
struct LockedFile;
}  // namespace base::fs
namespace config {
struct Settings;
}
namespace areas::model {
struct NewArea;
}  // namespace areas::model

// The checks a new area passes before its block is written, so that Maximus compiles the block to
// exactly what the sysop typed: a name of one word without ".", "%" or ";", no "%" or ";" in any
// value, no line longer than Maximus reads, no open block where the block goes, and a full name
// that the control file does not have yet. A failed check is one short reason (code page 437)
// that names the rule and, where it helps, the fix.

namespace areas::ctl {

/// A block to be written: its name, and the division answer it goes into as typed (empty: the
/// end of the file).
struct AreaToWrite {
  std::string name;
  std::string division;
};

/// A division of the control file as Maximus opens it.
struct FoundDivision {
  std::string full_name;  ///< behind the names of the divisions it lies in: "games.old"
  std::string name;       ///< the word on its line: "old"
  long line = 0;          ///< 0: no division
  /// Its line is the n-th line that opens a division of its name (areas/ctl/division_match.h), as
  /// the insertion counts them; 0 where the insertion would not find it.
  std::size_t occurrence = 0;
};

/// What stands where a block would go.
struct Placement {
  std::string full_name;     ///< the name with the prefixes of the divisions open there
  long open_block_line = 0;  ///< a block left open there: its line, or 0
  std::string open_block_name;
  long taken_line = 0;  ///< an area of the same full name: its line, or 0
  /// The division the answer means, whose line the block goes behind (line 0: none).
  FoundDivision division;
  /// The full names of the divisions the answer fits when it fits more than one, as many as a
  /// reason can show (`more_fitting`: there are more).
  std::vector<std::string> fitting;
  bool more_fitting = false;
  long open_division_line = 0;  ///< at the end of the file: the innermost division still open
  std::string open_division_name;
};

/// The control file read once for `areas`: which division each answer means, as Maximus opens
/// them (below), where each block would go (behind that division's line, else at the end), what
/// stands there, and the divisions the file has.
///
/// An answer means the division whose full name it is; else the one whose name (the word on its
/// line) it is; else the one whose name starts with it. Case does not count; of two divisions of
/// one full name the first counts. Where a step finds several, the answer fits them all and means
/// none.
struct Located {
  int error = 0;  ///< errno of a failure to read the file; a missing file is an empty one
  std::vector<Placement> placements;
  /// The names of the divisions Maximus opens (the words on their lines), once each, in file
  /// order; as many as a reason can show.
  std::vector<std::string> divisions;
  bool more_divisions = false;  ///< the file has more than `divisions` holds
};

/// The width a reason is made to fit where it names a list: three rows of the form's work window
/// (the form breaks a reason between words), so that a list names the divisions it is about.
inline constexpr std::size_t kReasonWidth = 3 * 65;

/// The open control file `fd` (a file locked for writing; -1 for one that does not exist yet)
/// read once for `areas`.
Located locate(int fd, std::optional<Syntax> syntax, const std::vector<AreaToWrite>& areas);

/// The checks that need no control file: name, values and line lengths of the block `settings`
/// and `area` make. `into_division` tells whether the block goes into a division: into
/// `area.division`, unless that is the top level (".").
std::optional<std::string> check_fields(const config::Settings& settings,
                                        const model::NewArea& area, bool into_division);

/// The check of the download line alone, for a download directory `download` (a name on disk,
/// the file system's bytes): a control character, "%" or ";" in it, or longer than Maximus reads.
std::optional<std::string> check_download(const config::Settings& settings,
                                          const std::string& download);

/// The reason to refuse the division answer `division` (as typed) of a block that goes into a
/// division, at `placement` of the control file `located` read, shown as `file`: an empty answer
/// (the reason names "." and the divisions the file has), a division the file does not have (the
/// reason names those it has), an answer that fits several (the reason names them), or the top
/// level (".") at an end of the file that lies inside a division left open.
std::optional<std::string> check_division(const std::string& division, const Placement& placement,
                                          const Located& located, const std::string& file);

/// The reason to refuse a block at `placement` in the control file shown as `file`, if any.
std::optional<std::string> check_placement(const Placement& placement, const std::string& file,
                                           bool max2);

/// The checks of one area of the form that need its control file `ctl` (locked; shown as `file`):
/// its division (check_division, when it goes into one), no open block where the block goes, a
/// full name not yet taken. Made under the control file's lock, so that an area another run has
/// just written counts. A control file that cannot be read ends the run by the file-error rule.
/// The placement found, with the reason to refuse the area if any.
struct CheckedInFile {
  std::optional<std::string> refusal;
  Placement placement;
};
CheckedInFile check_in_file(const config::Settings& settings, const model::NewArea& area,
                            bool into_division, const base::fs::LockedFile& ctl,
                            const std::string& file);

}  // namespace areas::ctl

#endif  // AREAS_CTL_AREA_CHECK_H_
