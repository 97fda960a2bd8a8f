#include "areas/area_export.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "areas/ctl/control_file.h"
#include "areas/model/import_plan.h"
#include "areas/model/new_area.h"
#include "areas/ng/database.h"
#include "base/cp437.h"
#include "base/csv.h"
#include "base/text.h"

namespace areas {

namespace {

// The statements whose values go into a row, in 3.xx and 2.xx wording; `list` for those an area
// may have several of, whose values the row keeps all.
std::string* field_of_statement(model::ExportRow& row, std::string_view keyword, char& list) {
  list = 0;
  if (base::equal_upper(keyword, "ACS") || base::equal_upper(keyword, "FILEACCESS"))
    return &row.acs;
  if (base::equal_upper(keyword, "DESC") || base::equal_upper(keyword, "DESCRIPTION") ||
      base::equal_upper(keyword, "FILEINFO")) {
    return &row.desc;
  }
  if (base::equal_upper(keyword, "DOWNLOAD")) return &row.download;
  if (base::equal_upper(keyword, "UPLOAD")) return &row.upload;
  if (base::equal_upper(keyword, "FILELIST")) return &row.filelist;
  if (base::equal_upper(keyword, "BARRICADE")) return &row.barricade;
  if (base::equal_upper(keyword, "MENUNAME")) return &row.menu;
  list = base::equal_upper(keyword, "TYPE") ? ' ' : ';';
  if (base::equal_upper(keyword, "TYPE")) return &row.types;
  if (base::equal_upper(keyword, "OVERRIDE")) return &row.override;
  if (base::equal_upper(keyword, "APP") || base::equal_upper(keyword, "APPLICATION"))
    return &row.app;
  return nullptr;
}

// UTF-8 text with each control character as the glyph code page 437 shows for it, as the texts
// of a control file come out (ESC as the arrow U+2190): a table on a terminal moves no cursor,
// whichever file it comes from. A C1 control (U+0080 to U+009F, which no code page 437 text holds)
// is written as its two bytes in hex ("\xc2\x9b").
std::string glyphs_for_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (base::is_control(text[i])) {
      out += base::cp437_to_utf8(b);
    } else if (base::is_c1_control_at(text, i)) {
      out += base::escape_controls(text.substr(i, 2), base::TextCode::kUtf8);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The strings of the array "types" of an [[area]] table, a blank between two, as the BBS reads
// them (anything else in the array it skips).
std::string ng_types(const ng::NgTable& table) {
  std::string types;
  const std::optional<ng::NgValue> v = table.find("types");
  if (!v || v->kind != ng::NgValue::Kind::kArray) return types;
  for (const ng::NgValue& item : v->items) {
    if (item.kind != ng::NgValue::Kind::kString) continue;
    types += (types.empty() ? "" : " ") + item.text;
  }
  return types;
}

}  // namespace

std::optional<base::fs::RuntimeError> export_control_file(const std::string& path,
                                                          std::vector<model::ExportRow>& rows) {
  std::map<std::string, ctl::DivisionEntry> divisions;  // by full name
  const std::size_t first = rows.size();
  std::vector<long> lines;  // the opening line of each row's block (0: a division's row)
  ctl::ControlReader* reading = nullptr;
  ctl::ControlReader::Events events;
  events.division = [&](const ctl::DivisionEntry& d) {
    divisions[d.full_name] = d;
    model::ExportRow row;
    row.division = d.full_name;
    row.division_desc = d.description;
    row.division_acs = d.acs;
    row.division_display = d.display_file;
    row.kind = model::kDivisionRow;
    rows.push_back(std::move(row));
    lines.push_back(0);
  };
  events.area = [&](const ctl::AreaEntry& a) {
    model::ExportRow row;
    row.name = a.name;
    row.kind = model::kAreaRow;
    row.division = model::kTopLevel;
    const std::string& prefix = reading->prefix();
    if (!prefix.empty()) {
      row.division = prefix.substr(0, prefix.size() - 1);
      const ctl::DivisionEntry& d = divisions[row.division];
      row.division_desc = d.description;
      row.division_acs = d.acs;
      row.division_display = d.display_file;
    }
    rows.push_back(std::move(row));
    lines.push_back(a.line);
  };
  events.statement = [&](std::string_view keyword, std::string_view value) {
    // Statements of a block without a name belong to no row; of two, the last counts (of a
    // statement an area may have several of, every one).
    if (lines.empty() || reading->block_line() != lines.back()) return;
    char list = 0;
    std::string* field = field_of_statement(rows.back(), keyword, list);
    if (field == nullptr) return;
    if (list != 0 && !field->empty()) {
      *field += list;
      *field += base::trim_blanks(value);
    } else {
      *field = list != 0 ? std::string(base::trim_blanks(value)) : std::string(value);
    }
  };
  ctl::ControlReader reader(ctl::kDetect, std::move(events));
  reading = &reader;
  if (std::optional<base::fs::RuntimeError> failure = ctl::read_control_file(path, reader)) {
    rows.resize(first);
    return failure;
  }
  // Texts are code page 437 in a control file and UTF-8 in the table; paths are the file
  // system's bytes in both, as /import takes them back, so a name such as "müller" stays the
  // directory it is.
  for (std::size_t i = first; i < rows.size(); ++i) {
    for (const std::string_view column : model::kExportColumns) {
      if (model::holds_path(column)) continue;
      std::string* field = model::export_field(rows[i], column);
      *field = base::cp437_as_utf8(*field);
    }
  }
  return std::nullopt;
}

std::vector<model::ExportRow> export_ng_file(const ng::NgFile& file) {
  std::vector<model::ExportRow> rows;
  export_ng_file(file, [&](model::ExportRow&& row) { rows.push_back(std::move(row)); });
  return rows;
}

void export_ng_file(const ng::NgFile& file, const std::function<void(model::ExportRow&&)>& each) {
  std::unordered_map<std::string, const ng::NgDivision*> divisions;  // folded key -> its first
  for (const ng::NgDivision& d : file.divisions) divisions.emplace(ng::ng_folded(d.key), &d);
  for (const ng::NgTable& t : file.tables) {
    model::ExportRow row;
    if (t.kind == ng::NgTable::Kind::kDivision) {
      row.division = t.string("key").value_or("");
      row.division_desc = t.string("description").value_or("");
      row.division_acs = t.string("acs").value_or("");
      row.division_display = t.string("display_file").value_or("");
      row.kind = model::kDivisionRow;
    } else if (t.kind == ng::NgTable::Kind::kArea) {
      row.name = t.string("name").value_or("");
      row.desc = t.string("description").value_or("");
      row.download = t.string("download").value_or("");
      row.division = t.string("division").value_or("");
      row.acs = t.string("acs").value_or("");
      row.upload = t.string("upload").value_or("");
      row.filelist = t.string("filelist").value_or("");
      row.menu = t.string("menu").value_or("");
      row.barricade = t.string("barricade").value_or("");
      row.types = ng_types(t);
      row.kind = model::kAreaRow;
      if (const auto at = divisions.find(ng::ng_folded(row.division));
          !row.division.empty() && at != divisions.end()) {
        row.division_desc = at->second->description;
        row.division_acs = at->second->acs;
        row.division_display = at->second->display_file;
      }
      if (row.division.empty()) row.division = model::kTopLevel;
    } else {
      continue;
    }
    for (const std::string_view column : model::kExportColumns) {
      std::string* field = model::export_field(row, column);
      *field = glyphs_for_controls(*field);
    }
    each(std::move(row));
  }
}

std::string export_csv(const std::vector<model::ExportRow>& rows) {
  std::string out;
  for (const std::string_view column : model::kExportColumns)
    out += (out.empty() ? "" : ",") + std::string(column);
  out += '\n';
  for (const model::ExportRow& row : rows) out += export_csv_line(row);
  return out;
}

std::string export_csv_line(const model::ExportRow& row) {
  model::ExportRow fields = row;  // (export_field gives out the fields to change them)
  std::string out;
  bool first = true;
  for (const std::string_view column : model::kExportColumns) {
    if (!first) out += ',';
    first = false;
    out += base::csv_field(*model::export_field(fields, column));
  }
  return out + '\n';
}

}  // namespace areas
