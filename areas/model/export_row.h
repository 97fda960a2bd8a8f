#ifndef AREAS_MODEL_EXPORT_ROW_H_
#define AREAS_MODEL_EXPORT_ROW_H_

#include <string>
#include <string_view>

namespace areas::model {

/// One row of an export in /import's columns, UTF-8: an area as the BBS has it (kind "area"),
/// with its division's description, ACS and display file; or a division (kind "division": the
/// division and its three, the area's columns empty). The paths are the BBS's, as it gets them.
struct ExportRow {
  std::string name, desc, download, division, acs, upload, filelist, types, barricade, menu,
      override, app, division_desc, division_acs, division_display, kind;
};

/// The kinds of row an export writes.
inline constexpr std::string_view kAreaRow = "area";
inline constexpr std::string_view kDivisionRow = "division";

/// The columns of an export, in order, as the header names them.
inline constexpr std::string_view kExportColumns[] = {
    "name",          "desc",         "download",         "division", "acs",      "upload",
    "filelist",      "types",        "barricade",        "menu",     "override", "app",
    "division_desc", "division_acs", "division_display", "kind"};

/// The field of `row` under the column `column` (one of kExportColumns), or nullptr.
std::string* export_field(ExportRow& row, std::string_view column);

}  // namespace areas::model

#endif  // AREAS_MODEL_EXPORT_ROW_H_
