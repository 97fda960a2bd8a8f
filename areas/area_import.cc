#include "areas/area_import.h"

#include <algorithm>
#include <map>

#include "areas/area_format.h"
#include "areas/block_writer.h"
#include "areas/division_insert.h"
#include "base/cp437.h"
#include "base/fs/file_lock.h"
#include "base/fs/place.h"
#include "base/fs/transaction.h"
#include "base/text.h"
#include "config/settings.h"

// How the plan is made: first every row on its own (what the form fills in, what it refuses,
// the checks that need no file), then, per control file, one reading of the file for all its rows
// (where each block goes, the names taken there) and the names the rows take from each other.

namespace areas {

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

ImportPlan plan_import(const config::Settings& settings, std::vector<ImportRow>& rows,
                       const EntryFiles& files) {
  ImportPlan plan;
  std::array<std::shared_ptr<const AreaFormat>, 11> format_of_entry{};
  std::map<base::fs::LockedFile*, std::size_t> target_of_file;
  const auto fail = [&](const ImportRow& row, std::string message) {
    plan.problems.push_back({row.line, std::move(message)});
  };

  for (std::size_t i = 0; i < rows.size(); ++i) {
    ImportRow& row = rows[i];
    NewArea& a = row.area;
    trim_around(a);  // as the form takes the answers
    const int entry = settings.entry_for(row.file);
    if (entry == 0) {
      fail(row, "file " + base::quoted(base::cp437_from_path(row.file)) +
                    ": no OUTPUT_FILE line of the configuration names it");
      continue;
    }
    if (a.acs.empty()) a.acs = row.utf8 ? base::cp437_as_utf8(settings.acs) : settings.acs;
    std::shared_ptr<const AreaFormat>& format = format_of_entry[static_cast<std::size_t>(entry)];
    if (!format) {
      format = format_for(settings, entry);
      plan.formats.push_back(format);
    }
    if (const std::optional<std::string> reason = format->check_row(row)) {
      fail(row, *reason);
      continue;
    }
    // Two entries that name one file (another spelling, a link) share its target and the format
    // of the first.
    base::fs::LockedFile* ctl = files[static_cast<std::size_t>(entry)];
    auto [at, added] = target_of_file.emplace(ctl, plan.targets.size());
    if (added) {
      ImportTarget target;
      target.format = format.get();
      target.ctl = ctl;
      target.path = settings.control_file(entry);
      target.file = base::cp437_from_path(settings.entry(entry).file);
      plan.targets.push_back(std::move(target));
    }
    ImportTarget& target = plan.targets[at->second];
    target.rows.push_back(i);
    target.format->add_row(row, target);
  }

  for (ImportTarget& target : plan.targets) {
    target.format->plan_target(rows, target, plan);
    if (plan.read_error != 0) return plan;
  }
  std::stable_sort(plan.problems.begin(), plan.problems.end(),
                   [](const RowProblem& a, const RowProblem& b) { return a.line < b.line; });
  return plan;
}

std::string import_backup_name(std::size_t n) {
  return n == 0 ? std::string(kBackupName) : std::string("tavr.$$") + std::to_string(n);
}

std::vector<std::string> prepare_import(const ImportPlan& plan, base::fs::Transaction& transaction,
                                        base::fs::Disk& disk) {
  std::vector<std::string> backups;
  std::size_t rebuilt = 0;
  for (const ImportTarget& target : plan.targets) {
    const std::string backup =
        target.format->backs_up(target) ? import_backup_name(rebuilt++) : std::string();
    backups.push_back(target.format->prepare_target(target, backup, transaction, disk));
  }
  return backups;
}

}  // namespace areas
