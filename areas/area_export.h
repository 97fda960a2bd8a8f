#ifndef AREAS_AREA_EXPORT_H_
#define AREAS_AREA_EXPORT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/ng_writer.h"
#include "base/fs/file_error.h"

// The areas of a control file or of an areas.toml file as a table in /import's columns, so that
// a BBS moves from FILEAREA.CTL to areas.toml through /export and /import. A division of a control
// file, nested or not, becomes one division whose key is its full name ("games.old"): every area
// keeps its full name ("games.old.dos") on both sides.

namespace areas {

struct NgFile;

/// One area in /import's columns, with its division's description and ACS. UTF-8.
struct ExportRow {
  std::string name, desc, download, division, acs, upload, filelist, division_desc, division_acs;
};

/// The columns of an export, in order, as the header names them.
inline constexpr std::string_view kExportColumns[] = {"name",     "desc",          "download",
                                                      "division", "acs",           "upload",
                                                      "filelist", "division_desc", "division_acs"};

/// The field of `row` under the column `column` (one of kExportColumns), or nullptr.
std::string* export_field(ExportRow& row, std::string_view column);

/// The areas of the control file `path` as Maximus reads it (2.xx or 3.xx, found from the file),
/// in file order, appended to `rows`; code page 437 turned into UTF-8. Returns the failure to read
/// it (read_control_file's), if any; `rows` then stays as it was.
std::optional<base::fs::RuntimeError> export_control_file(const std::string& path,
                                                          std::vector<ExportRow>& rows);

/// The areas of the [[area]] tables of `file`, in file order, as the BBS reads their values; a
/// control character as the glyph code page 437 shows for it, as for a control file (ESC as
/// U+2190), and a C1 control (U+0080 to U+009F) as its two bytes in hex ("\xc2\x9b").
std::vector<ExportRow> export_ng_file(const NgFile& file);
/// The same, each row handed to `each` as it is made.
void export_ng_file(const NgFile& file, const std::function<void(ExportRow&&)>& each);

/// `rows` as CSV: the header of kExportColumns, then a line per row; LF line ends.
std::string export_csv(const std::vector<ExportRow>& rows);
/// The line of `row` in that CSV, with its LF.
std::string export_csv_line(const ExportRow& row);

/// What /import writes into the areas.toml `file` for `rows`: an area per row ("." where the
/// division is empty), and a new division for each key the file lacks whose rows carry a
/// description or ACS for it (the first such row gives them). A row of a key the file lacks
/// without them stays an area of an unknown division, which the checks refuse.
struct NgImport {
  std::vector<NgNewArea> areas;
  std::vector<NgNewDivision> divisions;
};
NgImport ng_import_of(const std::vector<ExportRow>& rows, const NgFile& file);

}  // namespace areas

#endif  // AREAS_AREA_EXPORT_H_
