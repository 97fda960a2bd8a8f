#include "areas/area_check.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <unordered_map>

#include "areas/block_writer.h"
#include "areas/division_insert.h"
#include "areas/division_match.h"
#include "areas/new_area.h"
#include "base/cp437.h"
#include "base/file_error.h"
#include "base/file_lock.h"
#include "base/text.h"
#include "config/settings.h"

// The reasons follow one pattern: what was typed, the rule, and the fix where there is one
// ('name "games.new": no "." - in a division Maximus adds "games." itself'). The file is read only
// for the checks that need it, once, and only the areas whose last name part matches one of the
// new names are kept from it.

namespace areas {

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
  }
  return "";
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

// Collects the names of the division lines a file has, by the insertion's rule, for a reason to
// show: once each (folded), only as many as a reason can hold.
class DivisionNames {
 public:
  explicit DivisionNames(Located& located) : located_(located) {}

  // False when `line` is no division line.
  bool add(std::string_view line) {
    const std::optional<std::string_view> text =
        division_name_text(line.substr(0, std::min(line.size(), base::kMaxString)));
    if (!text) return false;
    const std::string_view name =
        text->substr(0, std::min(text->size(), text->find_first_of(" \t")));
    if (name.empty() || !seen_.insert(base::upstr(name)).second) return true;
    if (located_.divisions.size() < kShown) {
      located_.divisions.emplace_back(name);
    } else {
      located_.more_divisions = true;
    }
    return true;
  }

 private:
  static constexpr std::size_t kShown = kReasonWidth / 2;  // names of one letter and ", "
  Located& located_;
  std::set<std::string> seen_;
};

Located locate_with(
    const std::function<int(ControlReader&, const std::function<void(std::string_view)>&)>& read,
    std::optional<Syntax> syntax, const std::vector<AreaToWrite>& areas) {
  Located result;
  result.placements.resize(areas.size());
  std::vector<bool> placed(areas.size(), false);
  std::vector<std::string> prefix(areas.size());
  // Areas of the file under the folded last part of their name, for the new names only.
  std::unordered_map<std::string, std::vector<AreaEntry>> kept;
  for (const AreaToWrite& a : areas)
    kept.emplace(base::upstr(base::trim_blanks(a.name)), std::vector<AreaEntry>{});

  // The innermost division still open when the file ends: finish() reports them outermost first.
  Problem open_at_end;
  ControlReader::Events events;
  events.area = [&](const AreaEntry& e) {
    const auto at = kept.find(leaf_key(e.full_name));
    if (at != kept.end()) at->second.push_back(e);
  };
  events.problem = [&](const Problem& p) {
    if (p.kind == ProblemKind::kOpenDivision) open_at_end = p;
  };
  ControlReader reader(syntax, std::move(events));
  const auto place = [&](std::size_t i) {
    placed[i] = true;
    prefix[i] = reader.prefix();
    if (reader.in_block()) {
      result.placements[i].open_block_line = reader.block_line();
      result.placements[i].open_block_name = reader.block_name();
    }
  };
  std::vector<std::string> divisions;
  for (const AreaToWrite& a : areas) divisions.push_back(a.division);
  const DivisionIndex index(divisions);
  DivisionNames names(result);
  std::size_t prefix_before = 0;
  const auto after_line = [&](std::string_view line) {
    // Maximus opened a division at this line when the prefix of the names grew.
    const bool opened = reader.prefix().size() > prefix_before;
    prefix_before = reader.prefix().size();
    if (!names.add(line)) return;
    for (const std::size_t i : index.opened_by(line)) {
      if (placed[i]) continue;
      place(i);
      result.placements[i].division_line = reader.lines();
      result.placements[i].division_read = opened;
    }
  };
  result.error = read(reader, after_line);
  if (result.error == ENOENT) {
    result.error = 0;
    reader.finish();
  }
  if (result.error != 0) return result;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (!placed[i]) {
      place(i);
      result.placements[i].open_division_line = open_at_end.line;
      result.placements[i].open_division_name = open_at_end.text;
    }
    Placement& p = result.placements[i];
    p.full_name = prefix[i] + std::string(base::trim_blanks(areas[i].name));
    for (const AreaEntry& e : kept[base::upstr(base::trim_blanks(areas[i].name))]) {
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

std::optional<std::string> check_fields(const config::Settings& settings, const NewArea& area,
                                        bool into_division) {
  const std::string_view name = base::trim_blanks(area.name);
  const std::string shown = quoted(area.name);
  if (name.empty()) return "name " + shown + ": blanks alone are no name";
  const auto blank = std::find_if(name.begin(), name.end(), base::is_blank);
  if (blank != name.end()) {
    return "name " + shown + ": one word only - Maximus would read " +
           quoted(name.substr(0, static_cast<std::size_t>(blank - name.begin())));
  }
  if (name.find('.') != std::string_view::npos) {
    if (into_division && !division_of(area).empty()) {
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
  }
  return std::nullopt;
}

std::optional<std::string> check_download(const config::Settings& settings,
                                          const std::string& download) {
  // A path from the disk may hold what no one types: a line end would split the block's line.
  const bool control = std::any_of(download.begin(), download.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7F';
  });
  if (control) {
    return std::string(label_of(settings, BlockValue::kDownload)) + " " + quoted(download) +
           ": a control character - Maximus reads none";
  }
  return check_value(label_of(settings, BlockValue::kDownload), download_path(settings, download),
                     true, settings.syntax == Syntax::kMax2);
}

namespace {

// `head` followed by as many of the divisions `located` found as fit in a reason, ", ..." when
// some had to be left out.
std::string with_divisions(std::string head, const Located& located) {
  const std::string kMore = ", ...";
  for (std::size_t i = 0; i < located.divisions.size(); ++i) {
    const std::string next = (i == 0 ? "" : ", ") + located.divisions[i];
    const bool last = i + 1 == located.divisions.size() && !located.more_divisions;
    if (head.size() + next.size() + (last ? 0 : kMore.size()) > kReasonWidth)
      return i == 0 ? head + "..." : head + kMore;
    head += next;
  }
  return located.more_divisions ? head + kMore : head;
}

}  // namespace

std::optional<std::string> check_division(const std::string& division, const Placement& placement,
                                          const Located& located, const std::string& file) {
  if (division.empty()) {
    if (located.divisions.empty())
      return std::string("division: empty - \".\" puts the area at the top level");
    return with_divisions("division: empty - \".\" for the top level, or ", located);
  }
  if (division == kTopLevel) {
    if (placement.open_division_line == 0) return std::nullopt;
    return file + ": division " + quoted(placement.open_division_name) + " of line " +
           std::to_string(placement.open_division_line) +
           " has no \"FileDivisionEnd\" - mend it first";
  }
  if (placement.division_line == 0) {
    if (located.divisions.empty()) {
      return "division " + quoted(division) + ": " + file + " has none - \".\" for the top level";
    }
    return with_divisions("division " + quoted(division) + ": not in " + file + ", which has ",
                          located);
  }
  if (!placement.division_read) {
    return "division " + quoted(division) + ": line " + std::to_string(placement.division_line) +
           " of " + file + " opens none for Maximus - mend it first";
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

std::optional<std::string> check_in_file(const config::Settings& settings, const NewArea& area,
                                         bool into_division, const base::LockedFile& ctl,
                                         const std::string& file) {
  const Located located = locate(ctl.fd.get(), settings.syntax,
                                 {{area.name, into_division ? division_of(area) : std::string()}});
  if (located.error != 0) base::fail_errno(located.error, ctl.place.named(), base::FileOp::kRead);
  if (into_division) {
    if (std::optional<std::string> reason =
            check_division(area.division, located.placements.front(), located, file)) {
      return reason;
    }
  }
  return check_placement(located.placements.front(), file, settings.syntax == Syntax::kMax2);
}

}  // namespace areas
