#include "areas/model/import_plan.h"

#include "base/cp437.h"

namespace areas::model {

std::optional<std::string> field_from_table(ImportColumn column, std::string_view text) {
  switch (column) {
    case ImportColumn::kDownload:
    case ImportColumn::kUpload:
    case ImportColumn::kFilelist:
    case ImportColumn::kFile:
      return std::string(text);
    case ImportColumn::kName:
    case ImportColumn::kDesc:
    case ImportColumn::kDivision:
    case ImportColumn::kAcs:
    case ImportColumn::kDivisionDesc:
    case ImportColumn::kDivisionAcs:
      break;
  }
  return base::cp437_from_utf8(text);
}

std::string& field_of(ImportRow& row, ImportColumn column) {
  switch (column) {
    case ImportColumn::kName:
      return row.area.name;
    case ImportColumn::kDesc:
      return row.area.desc;
    case ImportColumn::kDownload:
      return row.area.download;
    case ImportColumn::kDivision:
      return row.area.division;
    case ImportColumn::kAcs:
      return row.area.acs;
    case ImportColumn::kUpload:
      return row.area.upload;
    case ImportColumn::kFilelist:
      return row.area.filelist;
    case ImportColumn::kFile:
      return row.file;
    case ImportColumn::kDivisionDesc:
      return row.division_desc;
    case ImportColumn::kDivisionAcs:
      return row.division_acs;
  }
  return row.file;
}

const std::string& field_of(const ImportRow& row, ImportColumn column) {
  return field_of(const_cast<ImportRow&>(row), column);  // the same field, only read
}

}  // namespace areas::model
