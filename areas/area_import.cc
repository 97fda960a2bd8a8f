#include "areas/area_import.h"

#include <algorithm>
#include <map>

#include "areas/area_format.h"
#include "areas/model/area_format.h"
#include "areas/model/backup.h"
#include "base/cp437.h"
#include "base/fs/file_lock.h"
#include "base/fs/site.h"
#include "base/fs/transaction.h"
#include "base/text.h"
#include "config/settings.h"

// How the plan is made: first every row on its own (what the form fills in, what it refuses,
// the checks that need no file), then, per control file, one reading of the file for all its rows
// (where each block goes, the names taken there) and the names the rows take from each other.

namespace areas {

model::ImportPlan plan_import(const config::Settings& settings, std::vector<model::ImportRow>& rows,
                              const EntryFiles& files) {
  model::ImportPlan plan;
  std::array<std::shared_ptr<const model::AreaFormat>, 11> format_of_entry{};
  std::map<base::fs::LockedFile*, std::size_t> target_of_file;
  const auto fail = [&](const model::ImportRow& row, std::string message) {
    plan.problems.push_back({row.line, std::move(message)});
  };

  // What the rows give each division (by its file's entry and folded key): the first value of
  // each of the three that a row gives; a row that gives another one is refused.
  struct Given {
    long line[3] = {0, 0, 0};
    std::string value[3];
    bool by_new_row = false;  // a new area goes into it: its ACS is filled in as theirs
  };
  std::map<std::pair<int, std::string>, Given> given;
  const char* const kDivisionColumns[] = {"division_desc", "division_acs", "division_display"};

  for (std::size_t i = 0; i < rows.size(); ++i) {
    model::ImportRow& row = rows[i];
    model::NewArea& a = row.area;
    model::trim_around(a);  // as the form takes the answers
    const std::optional<model::RowKind> kind = model::row_kind(row.kind_text);
    if (!kind) {
      fail(row, "kind " + base::quoted(row.kind_text) +
                    ": \"area\", \"division\" or empty (a new area)");
      continue;
    }
    row.kind = *kind;
    a.as_is = row.kind == model::RowKind::kArea;
    const int entry = settings.entry_for(row.file);
    if (entry == 0) {
      fail(row, "file " + base::quoted(base::cp437_from_path(row.file)) +
                    ": no OUTPUT_FILE line of the configuration names it");
      continue;
    }
    if (!model::division_of(a).empty()) {
      Given& g = given[{entry, base::upstr(a.division)}];
      const std::string* values[] = {&row.division_desc, &row.division_acs, &row.division_display};
      bool differs = false;
      for (std::size_t v = 0; v < 3; ++v) {
        if (values[v]->empty()) continue;
        if (g.line[v] == 0) {
          g.line[v] = row.line;
          g.value[v] = *values[v];
        } else if (g.value[v] != *values[v]) {
          fail(row,
               std::string(kDivisionColumns[v]) + " " +
                   base::quoted(row.utf8 ? base::cp437_from_utf8_or(*values[v], '?') : *values[v]) +
                   ": the row on line " + std::to_string(g.line[v]) + " gives division " +
                   base::quoted(a.division) + " another one");
          differs = true;
          break;
        }
      }
      if (differs) continue;
      if (row.kind == model::RowKind::kNew) g.by_new_row = true;
    }
    // A new area gets the ACS of tavr.cfg, as the form's; an area moved keeps its own.
    if (a.acs.empty() && row.kind == model::RowKind::kNew)
      a.acs = row.utf8 ? base::cp437_as_utf8(settings.acs) : settings.acs;
    std::shared_ptr<const model::AreaFormat>& format =
        format_of_entry[static_cast<std::size_t>(entry)];
    if (!format) {
      format = format_for(settings, entry);
      plan.formats.push_back(format);
    }
    if (row.kind != model::RowKind::kDivision) {
      if (const std::optional<std::string> reason = format->check_row(row)) {
        fail(row, *reason);
        continue;
      }
    }
    // Two entries that name one file (another spelling, a link) share its target and the format
    // of the first.
    base::fs::LockedFile* ctl = files[static_cast<std::size_t>(entry)];
    auto [at, added] = target_of_file.emplace(ctl, plan.targets.size());
    if (added) {
      model::ImportTarget target;
      target.format = format.get();
      target.ctl = ctl;
      target.path = settings.control_file(entry);
      target.file = base::cp437_from_path(settings.entry(entry).file);
      plan.targets.push_back(std::move(target));
    }
    model::ImportTarget& target = plan.targets[at->second];
    if (row.kind == model::RowKind::kDivision) {
      target.division_rows.push_back(i);
      continue;
    }
    target.rows.push_back(i);
    target.format->add_row(row, target);
  }
  // Every row of a division carries what the rows give it, so that whichever makes it makes it
  // whole; one that none gives an ACS gets tavr.cfg's where new areas go into it.
  for (model::ImportRow& row : rows) {
    if (!model::gives_division(row) || model::division_of(row.area).empty()) continue;
    const int entry = settings.entry_for(row.file);
    const auto g = given.find({entry, base::upstr(row.area.division)});
    if (g == given.end()) continue;
    std::string* values[] = {&row.division_desc, &row.division_acs, &row.division_display};
    for (std::size_t v = 0; v < 3; ++v) {
      if (g->second.line[v] != 0) *values[v] = g->second.value[v];
    }
    if (row.division_acs.empty() && g->second.by_new_row)
      row.division_acs = row.utf8 ? base::cp437_as_utf8(settings.acs) : settings.acs;
  }

  for (model::ImportTarget& target : plan.targets) {
    target.format->plan_target(rows, target, plan);
    if (plan.read_error != 0) return plan;
  }
  std::stable_sort(
      plan.problems.begin(), plan.problems.end(),
      [](const model::RowProblem& a, const model::RowProblem& b) { return a.line < b.line; });
  return plan;
}

std::string import_backup_name(std::size_t n) {
  return n == 0 ? std::string(model::kBackupName) : std::string("tavr.$$") + std::to_string(n);
}

std::vector<std::string> prepare_import(const model::ImportPlan& plan,
                                        base::fs::Transaction& transaction, base::fs::Disk& disk) {
  std::vector<std::string> backups;
  std::size_t rebuilt = 0;
  for (const model::ImportTarget& target : plan.targets) {
    const std::string backup =
        target.format->backs_up(target) ? import_backup_name(rebuilt++) : std::string();
    backups.push_back(target.format->prepare_target(target, backup, transaction, disk));
  }
  return backups;
}

}  // namespace areas
