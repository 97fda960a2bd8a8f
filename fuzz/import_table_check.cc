// The check of the import_table target: the CSV reader of /import against a whole-string model,
// and the rows /import would write against the form's checks.
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "areas/area_import.h"
#include "areas/ctl/area_check.h"
#include "base/csv.h"
#include "base/fs/disk.h"
#include "base/fs/file_lock.h"
#include "base/test/temp_dir.h"
#include "config/settings.h"
#include "fuzz/fuzz_checks.h"
#include "shell/import_table.h"

// How this file works: the model reads the whole table as one string with indices, by the rules
// of RFC 4180 as /import has them (a byte-order mark passed over, empty lines passed over, a lone
// CR part of its field, a field too long or a record with too many fields ending the reading on
// the line the record or field starts on). The reader under test gets the same bytes in pieces
// of a size the input chooses, through the smallest buffer it takes, so that every boundary
// between two reads falls somewhere inside a CR LF, a doubled quote or the byte-order mark.

namespace fuzz {

namespace {

struct ModelRecord {
  long line = 0;
  std::vector<std::string> fields;
  bool operator==(const ModelRecord&) const = default;
};

struct ModelCsv {
  std::vector<ModelRecord> records;
  base::CsvStop stop = base::CsvStop::kNone;
  long stop_line = 0;
};

bool model_too_long(const std::string& field, std::size_t max_chars) {
  const auto chars = std::count_if(field.begin(), field.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return static_cast<std::size_t>(chars) > max_chars || field.size() > 4 * max_chars;
}

ModelCsv model_csv(std::string_view t, std::size_t max_chars, std::size_t max_fields) {
  ModelCsv m;
  const auto stop = [&](base::CsvStop why, long line) {
    m.stop = why;
    m.stop_line = line;
    return m;
  };
  if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
  const auto line_end_at = [&](std::size_t at) {
    return at >= t.size() || t[at] == '\n' ||
           (t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n');
  };
  long line = 1;
  std::size_t i = 0;
  while (i < t.size()) {
    if (line_end_at(i)) {  // an empty line
      i += t[i] == '\r' ? 2 : 1;
      ++line;
      continue;
    }
    ModelRecord record{line, {}};
    for (;;) {
      if (record.fields.size() >= max_fields)
        return stop(base::CsvStop::kTooManyFields, record.line);
      const long starts_on = line;
      std::string field;
      if (i < t.size() && t[i] == '"') {
        ++i;
        for (;;) {
          if (i >= t.size()) return stop(base::CsvStop::kSyntax, starts_on);
          if (t[i] == '"' && i + 1 < t.size() && t[i + 1] == '"') {
            field += '"';
            i += 2;
          } else if (t[i] == '"') {
            ++i;
            break;
          } else {
            if (t[i] == '\n') ++line;
            field += t[i++];
          }
          if (model_too_long(field, max_chars))
            return stop(base::CsvStop::kFieldTooLong, starts_on);
        }
        if (i < t.size() && t[i] != ',' && !line_end_at(i))
          return stop(base::CsvStop::kSyntax, line);
      } else {
        while (i < t.size() && t[i] != ',' && !line_end_at(i)) {
          if (t[i] == '"') return stop(base::CsvStop::kSyntax, line);
          field += t[i++];
          if (model_too_long(field, max_chars))
            return stop(base::CsvStop::kFieldTooLong, starts_on);
        }
      }
      record.fields.push_back(field);
      if (i < t.size() && t[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    m.records.push_back(record);
    if (i < t.size()) {
      i += t[i] == '\r' ? 2 : 1;
      ++line;
    }
  }
  return m;
}

// The reader with `limits`, fed `piece` bytes at a time, against the model.
std::string compare_reader(std::string_view table, base::CsvLimits limits, std::size_t piece) {
  const ModelCsv want = model_csv(table, limits.max_field_chars, limits.max_fields);
  std::string_view rest = table;
  base::CsvReader reader(
      [&](char* buf, std::size_t size) {
        const std::size_t n = std::min({size, piece, rest.size()});
        std::copy_n(rest.data(), n, buf);
        rest.remove_prefix(n);
        return static_cast<long>(n);
      },
      limits, 4);
  std::vector<ModelRecord> got;
  while (std::optional<base::CsvRecord> r = reader.next()) got.push_back({r->line, r->fields});
  const std::string how = " (limits " + std::to_string(limits.max_field_chars) + " characters, " +
                          std::to_string(limits.max_fields) + " fields; pieces of " +
                          std::to_string(piece) + ")";
  for (std::size_t k = 0; k < std::min(got.size(), want.records.size()); ++k) {
    if (!(got[k] == want.records[k]))
      return "record " + std::to_string(k + 1) + " read on line " + std::to_string(got[k].line) +
             " as " + show(got[k].fields.empty() ? "" : got[k].fields[0]) + "..., want line " +
             std::to_string(want.records[k].line) + how;
  }
  if (got.size() != want.records.size())
    return std::to_string(got.size()) + " records read, want " +
           std::to_string(want.records.size()) + how;
  if (reader.stop() != want.stop || reader.stop_line() != want.stop_line)
    return "stopped (" + std::to_string(static_cast<int>(reader.stop())) + ") on line " +
           std::to_string(reader.stop_line()) + ", want (" +
           std::to_string(static_cast<int>(want.stop)) + ") on line " +
           std::to_string(want.stop_line) + how;
  return "";
}

config::Settings fuzz_settings(unsigned char switches) {
  config::Settings s;
  s.name = "Fuzz";
  s.fd_support = (switches & 0x01) != 0;
  s.syntax = (switches & 0x02) != 0 ? config::Syntax::kMax2 : config::Syntax::kMax3;
  s.add_fb_path = (switches & 0x04) != 0;
  s.ask_fl_path = (switches & 0x08) != 0;
  s.acs = "Normal";
  s.upload_path = "/up/";
  s.filebase_path = "/files/";
  s.output_file[0] = {"1", "FILEAREA.CTL"};
  s.output_file[1] = {"2", "OTHER.CTL"};
  s.output_file_count = 2;
  s.several_output_files = true;
  return s;
}

// The rows the table reader makes, planned as /import plans them: every row /import would write
// passes the form's checks.
std::string check_rows(std::string_view table, const ModelCsv& model,
                       const config::Settings& settings) {
  base::write_file_bytes("areas.csv", table);
  shell::ImportTable read = shell::read_import_table("areas.csv");
  ::unlink("areas.csv");
  if (!read.unreadable.empty()) return "the table could not be read: " + read.unreadable;
  // Every record the model reads is a row or a problem; a stop of the model is a problem.
  std::set<long> problem_lines;
  for (const areas::model::RowProblem& p : read.problems) problem_lines.insert(p.line);
  for (const areas::model::ImportRow& row : read.rows) {
    if (problem_lines.count(row.line) != 0)
      return "a row and a problem on line " + std::to_string(row.line);
  }
  // (A header that names its columns wrong ends the reading at once, before any stop.)
  const bool header_refused = !model.records.empty() && !read.problems.empty() &&
                              std::all_of(read.problems.begin(), read.problems.end(),
                                          [&](const areas::model::RowProblem& p) {
                                            return p.line == model.records.front().line;
                                          });
  if (model.stop != base::CsvStop::kNone && !header_refused &&
      problem_lines.count(model.stop_line) == 0)
    return "no problem on line " + std::to_string(model.stop_line) + ", where the reading stops";
  if (read.whole && read.rows.size() + read.problems.size() != model.records.size() - 1)
    return std::to_string(read.rows.size()) + " rows and " + std::to_string(read.problems.size()) +
           " problems from " + std::to_string(model.records.size()) + " records";
  if (!read.whole) return "";

  const bool into_division = settings.inserts_into_divisions();
  // The control files locked, as /import locks them before it plans.
  const std::optional<base::fs::FileLock> lock = base::fs::FileLock::try_lock(
      {settings.control_file(1), settings.control_file(2)}, base::fs::real_disk());
  if (!lock) return "the control files are locked";
  areas::EntryFiles files{};
  files[1] = &lock->file(0);
  files[2] = &lock->file(1);
  areas::model::ImportPlan plan = areas::plan_import(settings, read.rows, files);
  std::set<long> refused;
  for (const areas::model::RowProblem& p : plan.problems) refused.insert(p.line);
  for (const areas::model::ImportTarget& target : plan.targets) {
    for (const std::size_t index : target.rows) {
      const areas::model::ImportRow& row = read.rows[index];
      if (refused.count(row.line) != 0) continue;
      const areas::model::NewArea& a = row.area;
      for (const std::string* field :
           {&a.division, &a.acs, &a.name, &a.desc, &a.download, &a.filelist, &a.upload, &a.types,
            &a.barricade, &a.menu, &a.overrides, &a.apps, &row.file}) {
        if (field->size() > shell::kMaxImportField)
          return "a field of " + std::to_string(field->size()) + " characters";
        if (field != &row.file && std::any_of(field->begin(), field->end(), [](char c) {
              return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
            }))
          return "a control character in " + show(*field) + " on line " + std::to_string(row.line);
      }
      // The form's settings for the row: its upload path and file list count as typed; its
      // download path is the one the BBS gets, FILEBASE_PATH never put in front.
      config::Settings typed = settings;
      typed.ask_ul_path = !a.upload.empty();
      typed.ask_fl_path = settings.ask_fl_path || !a.filelist.empty();
      typed.add_fb_path = false;
      if (const std::optional<std::string> reason =
              areas::ctl::check_fields(typed, a, into_division))
        return "line " + std::to_string(row.line) +
               " would be written, but the form refuses it: " + show(*reason);
    }
  }
  return "";
}

}  // namespace

std::string check_import_table(std::string_view data) {
  if (data.empty()) return "";
  const auto switches = static_cast<unsigned char>(data[0]);
  const auto sizes = static_cast<unsigned char>(data.size() > 1 ? data[1] : 0);
  const std::string_view table = data.substr(1);
  const base::CsvLimits import_limits{shell::kMaxImportField, shell::kMaxImportFields};
  const base::CsvLimits small_limits{1 + static_cast<std::size_t>(sizes >> 4) % 8,
                                     1 + static_cast<std::size_t>(sizes) % 6};
  const std::size_t piece = 1 + static_cast<std::size_t>(switches >> 4);
  for (const base::CsvLimits& limits : {import_limits, small_limits}) {
    if (std::string broken = compare_reader(table, limits, piece); !broken.empty()) return broken;
  }

  base::write_file_bytes("FILEAREA.CTL",
                         "FileDivisionBegin games Demo . Games\nFileArea dos\n"
                         "    Download  /g/dos/\nEnd FileArea\nFileDivisionEnd\n");
  const ModelCsv model = model_csv(table, import_limits.max_field_chars, import_limits.max_fields);
  std::string broken = check_rows(table, model, fuzz_settings(switches));
  ::unlink("FILEAREA.CTL");
  return broken;
}

}  // namespace fuzz
