/*
 * Turns the cells of an import table into ImportRow fields. row_kind reads the "kind" cell,
 * field_of picks the field a column fills, and field_from_table converts the cell's text: path
 * columns are kept as raw bytes and every other column is recoded from UTF-8 to code page 437.
 * gives_division and holds_path answer questions about a row and a column for the formats that
 * check and write them.
 */
#include "areas/model/import_plan.h"

#include "areas/model/export_row.h"
#include "base/cp437.h"
#include "base/text.h"

namespace areas::model {

std::optional<RowKind> row_kind(std::string_view text) {
  const std::string_view kind = base::trim_blanks(text);
  // A blank or all-whitespace kind cell counts as a new area, so a table with no kind column gives
  // only new areas.
  if (kind.empty()) return RowKind::kNew;
  if (base::equal_upper(kind, kAreaRow)) return RowKind::kArea;
  if (base::equal_upper(kind, kDivisionRow)) return RowKind::kDivision;
  // Any other text, such as "areas", yields no kind at all rather than falling back to kNew.
  return std::nullopt;
}

// A division row counts even with all three division fields empty; an area row counts as soon as
// any one of them is set, for example only division_acs.
bool gives_division(const ImportRow& row) {
  return row.kind == RowKind::kDivision || !row.division_desc.empty() ||
         !row.division_acs.empty() || !row.division_display.empty();
}

bool holds_path(ImportColumn column) {
  // Every enumerator is listed and there is no default, so the false after the switch is reached
  // only by a value outside the enum.
  switch (column) {
    case ImportColumn::kDownload:
    case ImportColumn::kUpload:
    case ImportColumn::kFilelist:
    case ImportColumn::kFile:
    case ImportColumn::kBarricade:
    case ImportColumn::kDivisionDisplay:
      return true;
    case ImportColumn::kName:
    case ImportColumn::kDesc:
    case ImportColumn::kDivision:
    case ImportColumn::kAcs:
    case ImportColumn::kTypes:
    case ImportColumn::kMenu:
    case ImportColumn::kOverride:
    case ImportColumn::kApp:
    case ImportColumn::kDivisionDesc:
    case ImportColumn::kDivisionAcs:
    case ImportColumn::kKind:
      break;
  }
  return false;
}

bool holds_path(std::string_view column) {
  // Matches the header name exactly, case included; a name that no column has gives false.
  for (const auto& [name, which] : kImportColumns) {
    if (name == column) return holds_path(which);
  }
  return false;
}

std::optional<std::string> field_from_table(ImportColumn column, std::string_view text) {
  // Path cells are copied byte for byte and so never fail; other text returns whatever
  // cp437_from_utf8 gives, std::nullopt included.
  if (holds_path(column)) return std::string(text);
  return base::cp437_from_utf8(text);
}

// kFile and kKind fill fields of the row itself, not of area; kOverride and kApp fill
// area.overrides and area.apps.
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
    case ImportColumn::kTypes:
      return row.area.types;
    case ImportColumn::kBarricade:
      return row.area.barricade;
    case ImportColumn::kMenu:
      return row.area.menu;
    case ImportColumn::kOverride:
      return row.area.overrides;
    case ImportColumn::kApp:
      return row.area.apps;
    case ImportColumn::kDivisionAcs:
      return row.division_acs;
    case ImportColumn::kDivisionDisplay:
      return row.division_display;
    case ImportColumn::kKind:
      return row.kind_text;
  }
  // Reached only by a value outside the enum; returning row.file gives every path a reference to
  // return.
  return row.file;
}

const std::string& field_of(const ImportRow& row, ImportColumn column) {
  return field_of(const_cast<ImportRow&>(row), column);  // the same field, only read
}

}  // namespace areas::model
