#include "areas/ctl/area_check.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <unordered_map>

#include "areas/ctl/area_statements.h"
#include "areas/ctl/block_writer.h"
#include "areas/ctl/division_insert.h"
#include "areas/ctl/division_match.h"
#include "areas/model/new_area.h"
#include "base/cp437.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/text.h"
#include "config/settings.h"

// The reasons follow one pattern: what was typed, the rule, and the fix where there is one
// ('name "games.new": no "." - in a division Maximus adds "games." itself'). The file is read only
// for the checks that need it, once, and only the areas whose last name part matches one of the
// new names are kept from it.

namespace areas::ctl {

namespace {

using base::quoted;

// The part of a full name behind its last ".", folded: the key under which areas are kept.
std::string leaf_key(std::string_view full_name) {
  const auto dot = full_name.find_last_of('.');
  return base::upstr(dot == std::string_view::npos ? full_name : full_name.substr(dot + 1));
}

// What the sysop calls the value of a block line: the field typed, or the setting it came from.
const char* label_of(const config::Settings& s, BlockValue what) {
  switch (what) {
    case BlockValue::kAcs:
      return s.ask_acs ? "ACS" : "ACS setting";
    case BlockValue::kDesc:
      return "description";
    case BlockValue::kDownload:
      return s.add_fb_path ? "download directory with FILEBASE_PATH" : "download directory";
    case BlockValue::kFilelist:
      return "filelist path";
    case BlockValue::kUpload:
      return s.ask_ul_path ? "upload path" : "UPLOAD_PATH setting";
    case BlockValue::kType:
      return "types";
    case BlockValue::kBarricade:
      return "barricade";
    case BlockValue::kMenu:
      return "menu";
    case BlockValue::kOverride:
      return "override";
    case BlockValue::kApp:
      return "app";
  }
  return "";
}

// The statement a value line of a block is, as the compiler checks its arguments.
std::string_view keyword_of(BlockValue what) {
  switch (what) {
    case BlockValue::kType:
      return "Type";
    case BlockValue::kBarricade:
      return "Barricade";
    case BlockValue::kMenu:
      return "MenuName";
    case BlockValue::kOverride:
      return "Override";
    default:
      return "";
  }
}

// The arguments of a statement the form never asks for (from a table), as the compiler takes
// them: the first fault it would report.
std::optional<std::string> check_statement(BlockValue what, const std::string& value) {
  const std::string_view keyword = keyword_of(what);
  if (keyword.empty()) return std::nullopt;
  std::optional<std::string> reason;
  check_arguments(keyword, value, [&](const Problem& p) {
    if (reason) return;
    const std::string head = std::string(label_of(config::Settings{}, what)) + " " + quoted(value);
    switch (p.kind) {
      case ProblemKind::kUnknownType:
        reason = head + ": Maximus knows no type " + quoted(p.text);
        break;
      case ProblemKind::kUnknownOption:
        reason = head + ": Maximus knows no menu option " + quoted(p.text);
        break;
      default:
        reason = head + ": no " + p.detail + " - " + std::string(statement_form(keyword));
        break;
    }
  });
  return reason;
}

// A path is a name on disk (the file system's bytes); every other value code page 437 text.
bool is_path(BlockValue what) {
  return what == BlockValue::kDownload || what == BlockValue::kFilelist ||
         what == BlockValue::kUpload;
}

// A value line that Maximus would cut or read only in part; a path is quoted as the screen shows
// it. Lengths count bytes, as Maximus reads them.
std::optional<std::string> check_value(const char* label, const std::string& value, bool path,
                                       bool max2) {
  if (const auto cut = value.find_first_of("%;"); cut != std::string::npos) {
    return std::string(label) + " " + quoted(path ? base::cp437_from_path(value) : value) +
           ": no " + quoted(value.substr(cut, 1)) + " - Maximus cuts the line there";
  }
  const std::size_t column = value_column(max2);
  if (column + value.size() > kMaxBlockLine) {
    return std::string(label) + ": " + std::to_string(value.size()) +
           " characters, Maximus reads " + std::to_string(kMaxBlockLine - column);
  }
  return std::nullopt;
}

}  // namespace

namespace {

constexpr std::size_t kShown = kReasonWidth / 2;  // names of one letter and ", "

// Names, once each (folded), as many as a reason can show.
struct NameList {
  std::vector<std::string>& names;
  bool& more;
  std::set<std::string> seen;

  void add(const std::string& name) {
    if (!seen.insert(base::upstr(name)).second) return;
    if (names.size() < kShown) {
      names.push_back(name);
    } else {
      more = true;
    }
  }
};

// What one typed answer (folded) may mean, step by step: the divisions whose full name it is,
// those whose name it is, those whose name starts with it; each division once by its full name.
struct Meanings {
  struct Step {
    std::vector<FoundDivision> found;
    bool more = false;
  };
  Step steps[3];

  void offer(std::size_t step, const FoundDivision& d) {
    Step& s = steps[step];
    const auto same = [&](const FoundDivision& o) {
      return base::equal_upper(o.full_name, d.full_name);
    };
    if (std::any_of(s.found.begin(), s.found.end(), same)) return;
    if (s.found.size() < kShown) {
      s.found.push_back(d);
    } else {
      s.more = true;  // every one kept is another full name: this is one more
    }
  }
};

// The last part of a dotted name: "old" of "games.old".
std::string_view last_part(std::string_view name) {
  const auto dot = name.find_last_of('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

Located locate_with(
    const std::function<int(ControlReader&, const std::function<void(std::string_view)>&)>& read,
    std::optional<Syntax> syntax, const std::vector<AreaToWrite>& areas) {
  Located result;
  result.placements.resize(areas.size());
  // Areas of the file under the folded last part of their name, for the new names only.
  std::unordered_map<std::string, std::vector<AreaEntry>> kept;
  for (const AreaToWrite& a : areas)
    kept.emplace(base::upstr(base::trim_blanks(a.name)), std::vector<AreaEntry>{});
  // The answers typed (folded), each with what it may mean; and the division names that matter
  // to them, whose lines are counted as the insertion counts them.
  std::unordered_map<std::string, Meanings> meanings;
  std::size_t longest = 0;
  std::set<std::string> last_parts;
  for (const AreaToWrite& a : areas) {
    const std::string typed = base::upstr(base::trim_blanks(a.division));
    if (typed.empty()) continue;
    meanings.try_emplace(typed);
    longest = std::max(longest, typed.size());
    if (typed.find('.') != std::string::npos) last_parts.emplace(last_part(typed));
  }
  const auto matters = [&](const std::string& folded_name) {
    if (last_parts.count(folded_name) != 0) return true;
    for (std::size_t n = 1; n <= std::min(longest, folded_name.size()); ++n) {
      if (meanings.count(folded_name.substr(0, n)) != 0) return true;
    }
    return false;
  };
  std::unordered_map<std::string, std::size_t> lines_of_name;

  // The innermost division still open when the file ends: finish() reports them outermost first.
  Problem open_at_end;
  std::optional<FoundDivision> opened;  // the division Maximus opened at the line just read
  NameList names{result.divisions, result.more_divisions, {}};
  ControlReader::Events events;
  events.area = [&](const AreaEntry& e) {
    const auto at = kept.find(leaf_key(e.full_name));
    if (at != kept.end()) at->second.push_back(e);
  };
  events.problem = [&](const Problem& p) {
    if (p.kind == ProblemKind::kOpenDivision) open_at_end = p;
  };
  events.division = [&](const DivisionEntry& d) {
    opened = FoundDivision{d.full_name, std::string(last_part(d.full_name)), d.line, 0};
  };
  ControlReader reader(syntax, std::move(events));
  const auto after_line = [&](std::string_view line) {
    const std::optional<std::string_view> line_name = division_line_name(line);
    if (opened && line_name) opened->name = std::string(*line_name);
    if (line_name) {
      const std::string folded = base::upstr(*line_name);
      if (matters(folded)) {
        const std::size_t n = ++lines_of_name[folded];
        if (opened && base::equal_upper(opened->name, folded)) opened->occurrence = n;
      }
    }
    if (!opened) return;
    names.add(opened->name);
    const std::string full = base::upstr(opened->full_name);
    const std::string name = base::upstr(opened->name);
    if (const auto at = meanings.find(full); at != meanings.end()) at->second.offer(0, *opened);
    if (const auto at = meanings.find(name); at != meanings.end() && name != full)
      at->second.offer(1, *opened);
    for (std::size_t n = 1; n < std::min(longest + 1, name.size()); ++n) {
      if (const auto at = meanings.find(name.substr(0, n)); at != meanings.end())
        at->second.offer(2, *opened);
    }
    opened.reset();
  };
  result.error = read(reader, after_line);
  if (result.error == ENOENT) {
    result.error = 0;
    reader.finish();
  }
  if (result.error != 0) return result;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    Placement& p = result.placements[i];
    const std::string_view name = base::trim_blanks(areas[i].name);
    std::string prefix = reader.prefix();  // at the end of the file
    const std::string typed = base::upstr(base::trim_blanks(areas[i].division));
    if (!typed.empty()) {
      for (const Meanings::Step& step : meanings[typed].steps) {
        if (step.found.empty()) continue;
        if (step.found.size() == 1 && !step.more) {
          p.division = step.found.front();
          prefix = p.division.full_name + ".";
        } else {
          for (const FoundDivision& d : step.found) p.fitting.push_back(d.full_name);
          p.more_fitting = step.more;
        }
        break;
      }
    }
    // Behind a division line Maximus has just opened a division: no block is open there.
    if (p.division.line == 0) {
      if (reader.in_block()) {
        p.open_block_line = reader.block_line();
        p.open_block_name = reader.block_name();
      }
      p.open_division_line = open_at_end.line;
      p.open_division_name = open_at_end.text;
    }
    p.full_name = prefix + std::string(name);
    for (const AreaEntry& e : kept[base::upstr(name)]) {
      if (base::equal_upper(e.full_name, p.full_name)) {
        p.taken_line = e.line;
        break;
      }
    }
  }
  return result;
}

}  // namespace

Located locate(int fd, std::optional<Syntax> syntax, const std::vector<AreaToWrite>& areas) {
  // A control file that does not exist yet (no descriptor) has no areas.
  return locate_with(
      [&](ControlReader& r, const auto& after) {
        return fd < 0 ? ENOENT : read_control_descriptor(fd, r, after);
      },
      syntax, areas);
}

std::optional<std::string> check_fields(const config::Settings& settings,
                                        const model::NewArea& area, bool into_division) {
  const std::string_view name = base::trim_blanks(area.name);
  const std::string shown = quoted(area.name);
  if (name.empty()) return "name " + shown + ": blanks alone are no name";
  const auto blank = std::find_if(name.begin(), name.end(), base::is_blank);
  if (blank != name.end()) {
    return "name " + shown + ": one word only - Maximus would read " +
           quoted(name.substr(0, static_cast<std::size_t>(blank - name.begin())));
  }
  if (name.find('.') != std::string_view::npos) {
    if (into_division && !model::division_of(area).empty()) {
      return "name " + shown + ": no \".\" - in a division Maximus adds " +
             quoted(std::string(base::trim_blanks(area.division)) + ".") + " itself";
    }
    return "name " + shown + ": no \".\" - Maximus refuses such a name";
  }
  if (const auto cut = name.find_first_of("%;"); cut != std::string_view::npos) {
    return "name " + shown + ": no " + quoted(name.substr(cut, 1)) +
           " - Maximus cuts the line there";
  }
  const bool max2 = settings.syntax == Syntax::kMax2;
  const std::size_t open_column = open_length(max2);
  if (open_column + area.name.size() > kMaxTopLine) {
    return "name: " + std::to_string(area.name.size()) + " characters, Maximus reads " +
           std::to_string(kMaxTopLine - open_column);
  }
  for (const auto& [what, value] : block_values(settings, area)) {
    if (std::optional<std::string> reason =
            check_value(label_of(settings, what), value, is_path(what), max2)) {
      return reason;
    }
    if (std::optional<std::string> reason = check_statement(what, value)) return reason;
  }
  return std::nullopt;
}

std::optional<std::string> check_download(const config::Settings& settings,
                                          const std::string& download) {
  // A path from the disk may hold what no one types: a line end would split the block's line.
  if (std::any_of(download.begin(), download.end(), base::is_control)) {
    return std::string(label_of(settings, BlockValue::kDownload)) + " " + quoted(download) +
           ": a control character - Maximus reads none";
  }
  return check_value(label_of(settings, BlockValue::kDownload),
                     model::download_path(settings, download), true,
                     settings.syntax == Syntax::kMax2);
}

namespace {

// `head` followed by as many of `names` as fit in a reason, ", ..." when some had to be left out
// (or `more` says there are more).
std::string with_names(std::string head, const std::vector<std::string>& names, bool more,
                       const std::string& tail = "") {
  const std::string kMore = ", ...";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string next = (i == 0 ? "" : ", ") + names[i];
    const bool last = i + 1 == names.size() && !more;
    if (head.size() + next.size() + (last ? 0 : kMore.size()) + tail.size() > kReasonWidth)
      return (i == 0 ? head + "..." : head + kMore) + tail;
    head += next;
  }
  return (more ? head + kMore : head) + tail;
}

}  // namespace

std::optional<std::string> check_division(const std::string& division, const Placement& placement,
                                          const Located& located, const std::string& file) {
  const std::string_view typed = base::trim_blanks(division);
  if (typed.empty()) {
    if (located.divisions.empty())
      return std::string("division: empty - \".\" puts the area at the top level");
    return with_names("division: empty - \".\" for the top level, or ", located.divisions,
                      located.more_divisions);
  }
  if (typed == model::kTopLevel) {
    if (placement.open_division_line == 0) return std::nullopt;
    return file + ": division " + quoted(placement.open_division_name) + " of line " +
           std::to_string(placement.open_division_line) +
           " has no \"FileDivisionEnd\" - mend it first";
  }
  if (!placement.fitting.empty()) {
    return with_names("division " + quoted(typed) + ": fits ", placement.fitting,
                      placement.more_fitting, " - type one whole");
  }
  if (placement.division.line == 0) {
    if (located.divisions.empty()) {
      return "division " + quoted(typed) + ": " + file + " has none - \".\" for the top level";
    }
    return with_names("division " + quoted(typed) + ": not in " + file + ", which has ",
                      located.divisions, located.more_divisions);
  }
  if (placement.division.occurrence == 0) {
    return "division " + quoted(placement.division.full_name) + ": Tavrin cannot place an area " +
           "behind line " + std::to_string(placement.division.line) + " of " + file +
           " - mend that line";
  }
  return std::nullopt;
}

std::optional<std::string> check_placement(const Placement& placement, const std::string& file,
                                           bool max2) {
  if (placement.open_block_line != 0) {
    return base::escape_controls(file, base::TextCode::kCp437) + ": area " +
           quoted(placement.open_block_name) + " of line " +
           std::to_string(placement.open_block_line) + " has no " +
           (max2 ? "\"End Area\"" : "\"End FileArea\"") + " - mend it first";
  }
  if (placement.taken_line != 0) {
    return "name " + quoted(placement.full_name) + ": already an area (" +
           base::escape_controls(file, base::TextCode::kCp437) + ", line " +
           std::to_string(placement.taken_line) + ")";
  }
  return std::nullopt;
}

CheckedInFile check_in_file(const config::Settings& settings, const model::NewArea& area,
                            bool into_division, const base::fs::LockedFile& ctl,
                            const std::string& file) {
  const Located located =
      locate(ctl.fd.get(), settings.syntax,
             {{area.name, into_division ? model::division_of(area) : std::string()}});
  if (located.error != 0)
    base::fs::fail_errno(located.error, ctl.site.named(), base::fs::FileOp::kRead);
  CheckedInFile result;
  result.placement = located.placements.front();
  if (into_division)
    result.refusal = check_division(area.division, result.placement, located, file);
  if (!result.refusal)
    result.refusal = check_placement(result.placement, file, settings.syntax == Syntax::kMax2);
  return result;
}

}  // namespace areas::ctl
