#ifndef AREAS_AREA_EXPORT_H_
#define AREAS_AREA_EXPORT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/model/export_row.h"
#include "base/fs/file_error.h"
namespace areas::ng {
struct NgFile;
}  // namespace areas::ng

// The areas of a control file or of an areas.toml file as a table in /import's columns, so that
// a BBS moves from FILEAREA.CTL to areas.toml through /export and /import. A division of a control
// file, nested or not, becomes one division whose key is its full name ("games.old"): every area
// keeps its full name ("games.old.dos") on both sides.

namespace areas {

/// The areas of the control file `path` as Maximus reads it (2.xx or 3.xx, found from the file),
/// in file order, appended to `rows`; code page 437 turned into UTF-8. Returns the failure to read
/// it (read_control_file's), if any; `rows` then stays as it was.
std::optional<base::fs::RuntimeError> export_control_file(const std::string& path,
                                                          std::vector<model::ExportRow>& rows);

/// The areas of the [[area]] tables of `file`, in file order, as the BBS reads their values; a
/// control character as the glyph code page 437 shows for it, as for a control file (ESC as
/// U+2190), and a C1 control (U+0080 to U+009F) as its two bytes in hex ("\xc2\x9b").
std::vector<model::ExportRow> export_ng_file(const ng::NgFile& file);
/// The same, each row handed to `each` as it is made.
void export_ng_file(const ng::NgFile& file, const std::function<void(model::ExportRow&&)>& each);

/// `rows` as CSV: the header of kExportColumns, then a line per row; LF line ends.
std::string export_csv(const std::vector<model::ExportRow>& rows);
/// The line of `row` in that CSV, with its LF.
std::string export_csv_line(const model::ExportRow& row);

}  // namespace areas

#endif  // AREAS_AREA_EXPORT_H_
