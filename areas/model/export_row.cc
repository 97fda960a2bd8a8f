#include "areas/model/export_row.h"

#include <iterator>

namespace areas::model {

std::string* export_field(ExportRow& row, std::string_view column) {
  std::string* const fields[] = {&row.name,     &row.desc,          &row.download,
                                 &row.division, &row.acs,           &row.upload,
                                 &row.filelist, &row.division_desc, &row.division_acs};
  for (std::size_t i = 0; i < std::size(kExportColumns); ++i) {
    if (kExportColumns[i] == column) return fields[i];
  }
  return nullptr;
}

}  // namespace areas::model
