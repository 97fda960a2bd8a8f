#ifndef AREAS_MODEL_EXPORT_ROW_H_
#define AREAS_MODEL_EXPORT_ROW_H_

#include <string>
#include <string_view>

namespace areas::model {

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

}  // namespace areas::model

#endif  // AREAS_MODEL_EXPORT_ROW_H_
