#include "areas/ctl/control_format.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "areas/ctl/area_check.h"
#include "areas/ctl/block_writer.h"
#include "areas/ctl/control_file.h"
#include "areas/ctl/control_listing.h"
#include "areas/ctl/division_insert.h"
#include "areas/model/area_format.h"
#include "areas/model/import_plan.h"
#include "base/cp437.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/site.h"
#include "base/text.h"

// The format of a Maximus 2.xx or 3.xx control file: blocks appended at the end, or with division
// support (3.xx) inserted behind the line of their division, the file rebuilt with a backup.
// Which of the two is decided here alone; format_for (areas/area_format.h) chooses between this
// and the areas.toml.

namespace areas::ctl {

namespace {

using base::quoted;

// The fields of the area of a row with the control characters the form could never have typed.
std::optional<std::string> control_character(const model::ImportRow& row) {
  for (const auto& [column, which] : model::kImportColumns) {
    if (which == model::ImportColumn::kFile || which == model::ImportColumn::kDivisionDesc ||
        which == model::ImportColumn::kDivisionAcs) {
      continue;
    }
    const std::string& value = model::field_of(row, which);
    if (std::any_of(value.begin(), value.end(), base::is_control))
      return std::string(column) +
             ": a control character (a tab or a line end?) - Maximus reads none";
  }
  return std::nullopt;
}

// The settings the block of `area` is made with: what the row gives counts, as the form's answer.
config::Settings row_settings(const config::Settings& settings, const model::NewArea& area) {
  config::Settings s = settings;
  s.ask_ul_path = !area.upload.empty();
  s.ask_fl_path = settings.ask_fl_path || !area.filelist.empty();
  return s;
}

class ControlFormat : public model::AreaFormat {
 public:
  explicit ControlFormat(const config::Settings& settings)
      : settings_(settings),
        into_division_(settings.inserts_into_divisions()),
        max2_(settings.syntax == config::Syntax::kMax2) {}

  config::Syntax syntax() const override {
    return max2_ ? config::Syntax::kMax2 : config::Syntax::kMax3;
  }

  model::Listing list_areas(
      const std::string& path,
      const std::function<void(short, const std::string&)>& on_area) const override {
    return areas::ctl::list_areas(path, on_area);
  }

  std::optional<base::fs::RuntimeError> read_known(
      const std::string& path, const std::function<void(const std::string&)>& on_name,
      const std::function<void(const std::string&)>& on_download) const override {
    ControlReader::Events events;
    events.area = [&](const AreaEntry& a) {
      on_name(a.full_name);
      on_name(a.name);
    };
    events.download = [&](std::string_view value) { on_download(std::string(value)); };
    ControlReader reader(settings_.syntax, events);
    return read_control_file(path, reader);
  }

  std::optional<std::string> check_download(const std::string& download) const override {
    return areas::ctl::check_download(settings_, download);
  }
  std::size_t longest_description() const override { return kMaxBlockLine - value_column(max2_); }

  bool asks_division() const override { return into_division_; }
  // Division support with Maximus 2.xx: no division is asked, and no area can go into one.
  bool takes_areas() const override { return !(settings_.fd_support && !into_division_); }

  std::optional<std::string> check_fields(const model::NewArea& area) const override {
    return areas::ctl::check_fields(settings_, area, into_division_);
  }
  model::FileCheck check_in_file(const model::NewArea& area, const base::fs::LockedFile& file,
                                 const std::string& shown) const override {
    const CheckedInFile checked =
        areas::ctl::check_in_file(settings_, area, into_division_, file, shown);
    model::FileCheck result;
    result.refusal = checked.refusal;
    result.full_name = checked.placement.full_name;
    if (checked.placement.division.line != 0) {
      result.division = checked.placement.division.name;
      result.occurrence = checked.placement.division.occurrence;
    }
    return result;
  }
  void prepare(const model::NewArea& area, const model::FileCheck& checked,
               base::fs::LockedFile& file, base::fs::Transaction& transaction,
               base::fs::Disk& disk) const override {
    if (into_division_) {
      prepare_insertion({{checked.division, filearea_block(settings_, area), checked.occurrence}},
                        file, model::kBackupName, transaction, disk);
    } else {
      prepare_append(file, block_for(settings_, area), transaction, disk);
    }
  }

  bool keeps_utf8() const override { return false; }

  std::optional<std::string> check_row(const model::ImportRow& row) const override {
    const model::NewArea& a = row.area;
    if (std::optional<std::string> bad = control_character(row)) return bad;
    if (a.name.empty()) return std::string("name: empty - every area needs one");
    if (a.download.empty()) return std::string("download: empty - every area needs one");
    // The top level (".") is where appended blocks go anyway.
    if (!into_division_ && !a.division.empty() && a.division != model::kTopLevel) {
      return "division " + quoted(a.division) +
             ": areas are appended here (FD-SUPPORT NO or VERSION 2) - leave it empty";
    }
    return areas::ctl::check_fields(row_settings(settings_, a), a, into_division_);
  }

  void add_row(const model::ImportRow& row, model::ImportTarget& target) const override {
    target.insert = into_division_;
    target.blocks.push_back({into_division_ ? model::division_of(row.area) : std::string(),
                             block_for(row_settings(settings_, row.area), row.area)});
  }

  void plan_target(const std::vector<model::ImportRow>& rows, model::ImportTarget& target,
                   model::ImportPlan& plan) const override {
    std::vector<AreaToWrite> to_write;
    for (std::size_t k = 0; k < target.rows.size(); ++k) {
      to_write.push_back({rows[target.rows[k]].area.name, target.blocks[k].division});
    }
    target.full_names.reserve(target.rows.size());
    const Located located = locate(target.ctl->fd.get(), settings_.syntax, to_write);
    if (located.error != 0) {
      plan.read_error = located.error;
      plan.unreadable = target.path;
      return;
    }
    // Full names the rows take, folded, with the line of the first row that takes each.
    std::map<std::string, long> taken_by_rows;
    for (std::size_t k = 0; k < target.rows.size(); ++k) {
      const model::ImportRow& row = rows[target.rows[k]];
      const Placement& p = located.placements[k];
      std::optional<std::string> reason;
      if (target.insert) reason = check_division(row.area.division, p, located, target.file);
      if (!reason) reason = check_placement(p, target.file, max2_);
      if (reason) {
        plan.problems.push_back({row.line, *reason});
        continue;
      }
      const auto [first, added] = taken_by_rows.emplace(base::upstr(p.full_name), row.line);
      if (!added) {
        plan.problems.push_back({row.line, "name " + quoted(p.full_name) +
                                               ": also the name of the row on line " +
                                               std::to_string(first->second)});
      }
      // Behind the line of the division the answer means: the one the checks found.
      if (target.insert) {
        target.blocks[k].division = p.division.line != 0 ? p.division.name : std::string();
        target.blocks[k].occurrence = p.division.occurrence;
      }
      target.full_names.push_back(base::cp437_as_utf8(p.full_name));
    }
  }

  bool backs_up(const model::ImportTarget& target) const override { return target.insert; }

  std::string prepare_target(const model::ImportTarget& target, const std::string& backup_name,
                             base::fs::Transaction& transaction,
                             base::fs::Disk& disk) const override {
    if (!target.insert) {
      // Appended blocks go in one write, one after the other in row order.
      prepare_append(*target.ctl, target.blocks, transaction, disk);
      return "";
    }
    prepare_insertion(target.blocks, *target.ctl, backup_name, transaction, disk);
    return base::fs::find_site(backup_name, false).path();
  }

 private:
  const config::Settings& settings_;
  bool into_division_;
  bool max2_;
};

}  // namespace

std::unique_ptr<model::AreaFormat> make_control_format(const config::Settings& settings) {
  return std::make_unique<ControlFormat>(settings);
}

}  // namespace areas::ctl
