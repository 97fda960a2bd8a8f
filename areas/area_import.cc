#include "areas/area_import.h"

#include <algorithm>
#include <map>

#include "areas/area_check.h"
#include "areas/block_writer.h"
#include "areas/division_insert.h"
#include "base/cp437.h"
#include "base/file_lock.h"
#include "base/place.h"
#include "base/text.h"
#include "base/transaction.h"
#include "config/settings.h"

// How the plan is made: first every row on its own (what the form fills in, what it refuses,
// the checks that need no file), then, per control file, one reading of the file for all its rows
// (where each block goes, the names taken there) and the names the rows take from each other.

namespace areas {

namespace {

using base::quoted;

// The fields of the area of a row with the control characters the form could never have typed.
std::optional<std::string> control_character(ImportRow& row) {
  for (const auto& [column, which] : kImportColumns) {
    if (which == ImportColumn::kFile) continue;
    const std::string& value = field_of(row, which);
    const bool bad = std::any_of(value.begin(), value.end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u < 0x20 || u == 0x7F;
    });
    if (bad) return std::string(column) + ": a control character (a tab or a line end?) - Maximus reads none";
  }
  return std::nullopt;
}

// The settings the block of `area` is made with: what the row gives counts, as the form's answer.
config::Settings row_settings(const config::Settings& settings, const NewArea& area) {
  config::Settings s = settings;
  s.ask_ul_path = !area.upload.empty();
  s.ask_fl_path = settings.ask_fl_path || !area.filelist.empty();
  return s;
}

}  // namespace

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
      break;
  }
  return base::cp437_from_utf8(text);
}

std::string& field_of(ImportRow& row, ImportColumn column) {
  switch (column) {
    case ImportColumn::kName: return row.area.name;
    case ImportColumn::kDesc: return row.area.desc;
    case ImportColumn::kDownload: return row.area.download;
    case ImportColumn::kDivision: return row.area.division;
    case ImportColumn::kAcs: return row.area.acs;
    case ImportColumn::kUpload: return row.area.upload;
    case ImportColumn::kFilelist: return row.area.filelist;
    case ImportColumn::kFile: return row.file;
  }
  return row.file;
}

ImportPlan plan_import(const config::Settings& settings, std::vector<ImportRow>& rows, const EntryFiles& files) {
  ImportPlan plan;
  const bool into_division = settings.inserts_into_divisions();
  const bool max2 = settings.version == "2";
  std::map<base::LockedFile*, std::size_t> target_of_file;
  const auto fail = [&](const ImportRow& row, std::string message) {
    plan.problems.push_back({row.line, std::move(message)});
  };

  for (std::size_t i = 0; i < rows.size(); ++i) {
    ImportRow& row = rows[i];
    NewArea& a = row.area;
    const int entry = settings.entry_for(row.file);
    if (entry == 0) {
      fail(row, "file " + quoted(base::cp437_from_path(row.file)) + ": no OUTPUT_FILE line of the configuration names it");
      continue;
    }
    if (a.acs.empty()) a.acs = settings.acs;
    if (const std::optional<std::string> bad = control_character(row)) {
      fail(row, *bad);
      continue;
    }
    if (a.name.empty() || a.download.empty()) {
      fail(row, a.name.empty() ? "name: empty - every area needs one" : "download: empty - every area needs one");
      continue;
    }
    // The top level (".") is where appended blocks go anyway.
    if (!into_division && !a.division.empty() && a.division != kTopLevel) {
      fail(row, "division " + quoted(a.division) +
                    ": areas are appended here (FD-SUPPORT NO or VERSION 2) - leave it empty");
      continue;
    }
    const config::Settings s = row_settings(settings, a);
    if (const std::optional<std::string> reason = check_fields(s, a, into_division)) {
      fail(row, *reason);
      continue;
    }
    base::LockedFile* ctl = files[static_cast<std::size_t>(entry)];
    auto [at, added] = target_of_file.emplace(ctl, plan.targets.size());
    if (added) {
      plan.targets.push_back({ctl, settings.control_file(entry), base::cp437_from_path(settings.entry(entry).file),
                              into_division, {}, {}});
    }
    ImportTarget& target = plan.targets[at->second];
    target.rows.push_back(i);
    target.blocks.push_back({into_division ? division_of(a) : std::string(), block_for(s, a)});
  }

  for (ImportTarget& target : plan.targets) {
    std::vector<AreaToWrite> to_write;
    for (std::size_t k = 0; k < target.rows.size(); ++k) {
      to_write.push_back({rows[target.rows[k]].area.name, target.blocks[k].division});
    }
    const Located located = locate(target.ctl->fd.get(), syntax_of(settings), to_write);
    if (located.error != 0) {
      plan.read_error = located.error;
      plan.unreadable = target.path;
      return plan;
    }
    // Full names the rows take, folded, with the line of the first row that takes each.
    std::map<std::string, long> taken_by_rows;
    for (std::size_t k = 0; k < target.rows.size(); ++k) {
      const ImportRow& row = rows[target.rows[k]];
      const Placement& p = located.placements[k];
      if (target.insert) {
        if (const std::optional<std::string> reason = check_division(row.area.division, p, located, target.file)) {
          fail(row, *reason);
          continue;
        }
      }
      if (const std::optional<std::string> reason = check_placement(p, target.file, max2)) {
        fail(row, *reason);
        continue;
      }
      const auto [first, added] = taken_by_rows.emplace(base::upstr(p.full_name), row.line);
      if (!added) {
        fail(row, "name " + quoted(p.full_name) + ": also the name of the row on line " +
                      std::to_string(first->second));
      }
    }
  }
  std::stable_sort(plan.problems.begin(), plan.problems.end(),
                   [](const RowProblem& a, const RowProblem& b) { return a.line < b.line; });
  return plan;
}

std::string import_backup_name(std::size_t n) {
  return n == 0 ? std::string(kBackupName) : std::string("tavr.$$") + std::to_string(n);
}

std::vector<std::string> prepare_import(const ImportPlan& plan, base::Transaction& transaction, base::Disk& disk) {
  std::vector<std::string> backups;
  std::size_t rebuilt = 0;
  for (const ImportTarget& target : plan.targets) {
    if (target.insert) {
      const std::string backup = import_backup_name(rebuilt++);
      prepare_insertion(target.blocks, *target.ctl, backup, transaction, disk);
      backups.push_back(base::find_place(backup, false).path());
      continue;
    }
    // Appended blocks go in one write, one after the other in row order.
    prepare_append(*target.ctl, target.blocks, transaction, disk);
    backups.emplace_back();
  }
  return backups;
}

}  // namespace areas
