/*
 * Finds the ExportRow field for an export column by position: the pointer table follows
 * kExportColumns' order, so entry i of one is column i of the other.
 */
#include "areas/model/export_row.h"

#include <iterator>

namespace areas::model {

std::string* export_field(ExportRow& row, std::string_view column) {
  std::string* const fields[] = {
      &row.name,          &row.desc,         &row.download,         &row.division,
      &row.acs,           &row.upload,       &row.filelist,         &row.types,
      &row.barricade,     &row.menu,         &row.override,         &row.app,
      &row.division_desc, &row.division_acs, &row.division_display, &row.kind};
  // Stops the build when a column and a field are added unevenly; it does not check that the two
  // lists follow the same order.
  static_assert(sizeof(fields) / sizeof(fields[0]) == std::size(kExportColumns));
  for (std::size_t i = 0; i < std::size(kExportColumns); ++i) {
    if (kExportColumns[i] == column) return fields[i];
  }
  return nullptr;
}

}  // namespace areas::model
