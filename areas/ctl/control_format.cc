#include "areas/ctl/control_format.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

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
    const auto c = std::find_if(value.begin(), value.end(), base::is_control);
    if (c != value.end()) {
      return std::string(column) + ": a control character (" +
             base::escape_controls(std::string(1, *c), base::TextCode::kCp437) +
             ") - Maximus reads none";
    }
  }
  return std::nullopt;
}

// The settings the block of `area` is made with: what the row gives counts, as the form's answer.
// A table's download path is the one the BBS gets: FILEBASE_PATH is never put in front.
config::Settings row_settings(const config::Settings& settings, const model::NewArea& area) {
  config::Settings s = settings;
  s.ask_ul_path = !area.upload.empty();
  s.ask_fl_path = settings.ask_fl_path || !area.filelist.empty();
  s.add_fb_path = false;
  return s;
}

// The words of a new division's line behind FileDivisionBegin, or why the compiler would read
// them otherwise: its name, access level and display file one word each, a word only where the
// words behind it are given too, no "%" or ";", and no longer than the compiler reads.
struct DivisionLine {
  std::string line;
  std::optional<std::string> refusal;
  std::optional<std::string> left_out;  ///< a description the line cannot hold, named
};

DivisionLine division_line(const model::ImportRow& row) {
  const std::string& key = row.area.division;
  const std::string name = key.substr(key.find_last_of('.') + 1);
  const std::string shown = "division " + quoted(key);
  const std::pair<const char*, const std::string*> words[] = {
      {"division_acs", &row.division_acs}, {"division_display", &row.division_display}};
  DivisionLine result;
  result.line = "FileDivisionBegin " + name;
  std::string rest = row.division_desc;
  for (std::size_t i = std::size(words); i-- > 0;) {
    const std::string& word = *words[i].second;
    // A description without a display file (as Maximus NG's divisions have it): the compiler
    // would take its first word for the display file, so the line goes without it, named.
    if (word.empty() && !rest.empty() && words[i].second == &row.division_display) {
      result.left_out = "division_desc " + quoted(rest) + " of " + shown +
                        ": a division line holds a description only behind a display file - "
                        "not written";
      rest.clear();
      continue;
    }
    if (word.empty() && !rest.empty()) {
      result.refusal = shown + ": " + words[i].first +
                       " empty - the compiler would read the next word in its place";
      return result;
    }
    if (std::any_of(word.begin(), word.end(), base::is_blank)) {
      result.refusal = std::string(words[i].first) + " " + quoted(word) +
                       ": one word only - the line of a division has no room for more";
      return result;
    }
    rest = word + (rest.empty() ? "" : " " + rest);
  }
  if (!rest.empty()) result.line += " " + rest;
  for (const std::string* value :
       {&name, &row.division_acs, &row.division_display, &row.division_desc}) {
    if (value->empty() || name.empty()) continue;
    if (const auto cut = value->find_first_of("%;"); cut != std::string::npos) {
      result.refusal =
          shown + ": no " + quoted(value->substr(cut, 1)) + " - Maximus cuts the line there";
      return result;
    }
    if (std::any_of(value->begin(), value->end(), [](char c) { return base::is_control(c); })) {
      result.refusal = shown + ": a control character - Maximus reads none";
      return result;
    }
  }
  if (name.empty()) result.refusal = shown + ": no name behind its last \".\"";
  if (std::any_of(name.begin(), name.end(), base::is_blank))
    result.refusal = shown + ": one word only - the compiler reads the next as its access level";
  if (!result.refusal && result.line.size() > kMaxTopLine) {
    result.refusal = shown + ": its line has " + std::to_string(result.line.size()) +
                     " characters, Maximus reads " + std::to_string(kMaxTopLine);
  }
  return result;
}

// The folded key of a division answer.
std::string folded(std::string_view division) { return base::upstr(base::trim_blanks(division)); }

// The key of the division above `key` ("games" of "games.old"), "" for none.
std::string parent_of(const std::string& key) {
  const auto dot = key.find_last_of('.');
  return dot == std::string::npos ? std::string() : key.substr(0, dot);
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
    config::Settings as_written = settings_;
    as_written.add_fb_path = false;  // a table's path is the one the BBS gets
    return areas::ctl::check_download(as_written, download);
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
    if (!into_division_) {
      for (const std::size_t i : target.division_rows) {
        plan.problems.push_back({rows[i].line,
                                 "a division row: divisions need FD-SUPPORT YES "
                                 "and VERSION 3"});
      }
    }
    // The divisions the rows name and give, and the one above each: the file is read once for
    // the areas and these.
    std::vector<AreaToWrite> to_write;
    for (std::size_t k = 0; k < target.rows.size(); ++k) {
      to_write.push_back({rows[target.rows[k]].area.name, target.blocks[k].division});
    }
    target.insert = into_division_;
    // The first row that gives each division, in table order (every row of a division carries
    // what the rows give it).
    std::vector<std::size_t> giving;
    if (target.insert) {
      std::vector<std::size_t> in_order = target.rows;
      in_order.insert(in_order.end(), target.division_rows.begin(), target.division_rows.end());
      std::sort(in_order.begin(), in_order.end());
      std::set<std::string> keys;
      for (const std::size_t i : in_order) {
        if (model::gives_division(rows[i]) && keys.insert(folded(rows[i].area.division)).second)
          giving.push_back(i);
      }
    }
    const std::size_t first_asked = to_write.size();
    for (const std::size_t i : giving) {
      const std::string& key = rows[i].area.division;
      to_write.push_back({"", key});
      to_write.push_back({"", parent_of(key)});
    }
    target.full_names.reserve(target.rows.size());
    const Located located = locate(target.ctl->fd.get(), settings_.syntax, to_write);
    if (located.error != 0) {
      plan.read_error = located.error;
      plan.unreadable = target.path;
      return;
    }
    // A division the file has under exactly that full name, as the found placement of an answer.
    const auto exactly = [](const Placement& p, const std::string& key) {
      return p.division.line != 0 &&
             base::equal_upper(p.division.full_name, base::trim_blanks(key));
    };
    // The divisions to make, by folded key: the row that gives each, and where it goes.
    struct NewDivision {
      std::size_t row;
      std::string line;
      std::string parent;    // folded key of a new division above it; "" for none
      FoundDivision behind;  // else the division of the file it goes into (line 0: the end)
      std::vector<std::string> lines;
    };
    std::map<std::string, NewDivision> made;
    std::vector<std::string> made_order;
    for (std::size_t g = 0; g < giving.size(); ++g) {
      const model::ImportRow& row = rows[giving[g]];
      const std::string key = folded(row.area.division);
      if (key.empty() || key == model::kTopLevel) {
        if (row.kind == model::RowKind::kDivision)
          plan.problems.push_back({row.line, "a division row needs the division's key"});
        continue;
      }
      if (exactly(located.placements[first_asked + 2 * g], row.area.division) ||
          made.count(key) != 0) {
        continue;
      }
      NewDivision d{giving[g], "", "", {}, {}};
      const std::string parent = parent_of(row.area.division);
      // At the end of the file, which must lie at the top level, as for an area there.
      if (parent.empty()) {
        if (std::optional<std::string> reason = check_division(
                model::kTopLevel, located.placements[first_asked + 2 * g], located, target.file)) {
          plan.problems.push_back({row.line, *reason});
          made.emplace(key, NewDivision{giving[g], "", "", {}, {}});
          continue;
        }
      } else {
        const Placement& above = located.placements[first_asked + 2 * g + 1];
        if (made.count(folded(parent)) != 0) {
          d.parent = folded(parent);
        } else if (exactly(above, parent) && above.division.occurrence != 0) {
          d.behind = above.division;
        } else if (exactly(above, parent)) {
          plan.problems.push_back(
              {row.line, check_division(parent, above, located, target.file)
                             .value_or("division " + quoted(parent) + ": cannot be placed")});
          made.emplace(key, NewDivision{giving[g], "", "", {}, {}});
          continue;
        } else {
          plan.problems.push_back({row.line, "division " + quoted(row.area.division) +
                                                 ": the division " + quoted(parent) +
                                                 " above it is neither in " + target.file +
                                                 " nor made by a row before it"});
          made.emplace(key, NewDivision{giving[g], "", "", {}, {}});
          continue;
        }
      }
      const DivisionLine line = division_line(row);
      if (line.refusal) {
        plan.problems.push_back({row.line, *line.refusal});
        made.emplace(key, NewDivision{giving[g], "", "", {}, {}});  // named once
        continue;
      }
      if (line.left_out) plan.left_out.push_back({row.line, *line.left_out});
      d.line = line.line;
      made.emplace(key, std::move(d));
      made_order.push_back(key);
      target.new_divisions.emplace_back(row.line, base::cp437_as_utf8(row.area.division));
    }

    // Full names the rows take, folded, with the line of the first row that takes each.
    std::map<std::string, long> taken_by_rows;
    for (std::size_t k = 0; k < target.rows.size(); ++k) {
      const model::ImportRow& row = rows[target.rows[k]];
      const Placement& p = located.placements[k];
      std::optional<std::string> reason;
      std::string full_name;
      if (const auto at = made.find(folded(row.area.division)); target.insert && at != made.end()) {
        if (at->second.line.empty()) continue;  // its division is refused
        full_name = std::string(base::trim_blanks(row.area.division)) + "." + row.area.name;
        target.blocks[k].division = std::string(1, '\0') + at->first;  // a new division's
      } else {
        if (target.insert) reason = check_division(row.area.division, p, located, target.file);
        if (!reason) reason = check_placement(p, target.file, max2_);
        if (reason) {
          plan.problems.push_back({row.line, *reason});
          continue;
        }
        full_name = p.full_name;
        // Behind the line of the division the answer means: the one the checks found.
        if (target.insert) {
          target.blocks[k].division = p.division.line != 0 ? p.division.name : std::string();
          target.blocks[k].occurrence = p.division.occurrence;
        }
      }
      const auto [first, added] = taken_by_rows.emplace(base::upstr(full_name), row.line);
      if (!added) {
        plan.problems.push_back({row.line, "name " + quoted(full_name) +
                                               ": also the name of the row on line " +
                                               std::to_string(first->second)});
      }
      target.full_names.push_back(base::cp437_as_utf8(full_name));
    }
    if (target.insert) gather_blocks(rows, target, made, made_order);
  }

  // The blocks of `target` as one block per place, each in table order: the areas of a division
  // behind its line, a new division (its line, its areas, the new divisions inside it, its end)
  // where its first row stands among the others of its place.
  template <typename Made>
  static void gather_blocks(const std::vector<model::ImportRow>& rows, model::ImportTarget& target,
                            Made& made, const std::vector<std::string>& made_order) {
    // Each place by its division line and occurrence ("" and 0: the end).
    std::vector<model::PlacedBlock> placed;
    std::vector<std::vector<std::string>> lines_of;
    const auto place = [&](const std::string& division, std::size_t occurrence) {
      for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].division == division && placed[i].occurrence == occurrence) return i;
      }
      placed.push_back({division, {}, occurrence});
      lines_of.emplace_back();
      return placed.size() - 1;
    };
    // What goes into each place, in table order: a block, or a new division at its first row.
    struct Item {
      long line;
      std::size_t order;
      const model::BlockLines* block;
      std::string division;  // folded key of a new division
    };
    std::map<std::string, std::vector<Item>> into_new;  // by folded key
    std::vector<std::vector<Item>> into_place;
    const auto add = [&](const std::string& new_key, const std::string& division,
                         std::size_t occurrence, Item item) {
      if (!new_key.empty()) {
        into_new[new_key].push_back(std::move(item));
        return;
      }
      const std::size_t at = place(division, occurrence);
      if (into_place.size() <= at) into_place.resize(at + 1);
      into_place[at].push_back(std::move(item));
    };
    std::size_t order = 0;
    for (std::size_t k = 0; k < target.rows.size(); ++k) {
      const model::PlacedBlock& b = target.blocks[k];
      const long line = rows[target.rows[k]].line;
      if (!b.division.empty() && b.division.front() == '\0') {
        add(b.division.substr(1), "", 0, {line, order++, &b.lines, ""});
      } else {
        add("", b.division, b.division.empty() ? 0 : b.occurrence, {line, order++, &b.lines, ""});
      }
    }
    for (const std::string& key : made_order) {
      const auto& d = made.at(key);
      add(d.parent, d.behind.line != 0 ? d.behind.name : std::string(),
          d.behind.line != 0 ? d.behind.occurrence : 0, {rows[d.row].line, order++, nullptr, key});
    }
    const auto by_row = [](const Item& a, const Item& b) {
      return a.line != b.line ? a.line < b.line : a.order < b.order;
    };
    std::function<void(const std::vector<Item>&, std::vector<std::string>&)> write;
    write = [&](const std::vector<Item>& items, std::vector<std::string>& out) {
      std::vector<Item> sorted = items;
      std::stable_sort(sorted.begin(), sorted.end(), by_row);
      for (const Item& item : sorted) {
        if (item.block != nullptr) {
          for (const std::string_view l : *item.block) out.emplace_back(l);
          continue;
        }
        out.push_back(made.at(item.division).line);
        write(into_new[item.division], out);
        out.emplace_back("FileDivisionEnd");
        out.emplace_back("");
      }
    };
    into_place.resize(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
      write(into_place[i], lines_of[i]);
      placed[i].lines = model::BlockLines(lines_of[i]);
    }
    target.blocks = std::move(placed);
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
