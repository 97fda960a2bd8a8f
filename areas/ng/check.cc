/*
 * Checks new areas and divisions for an areas.toml before they are written, and turns each failure
 * into a one-line reason in code page 437. check_ng_fields and check_ng_division_fields look at
 * one entry on its own. check_ng_file refuses a file that is too large, is not valid TOML, or has
 * a problem that refuses the file. check_ng_new adds the file's database model: it resolves
 * division keys without regard to case, runs each area through the model's limits in check_limits,
 * and catches keys and full names that clash with the file or with each other. Its results hold
 * one optional reason per input, in input order.
 */
#include "areas/ng/check.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "areas/ng/database.h"
#include "areas/ng/toml.h"
#include "areas/ng/writer.h"
#include "base/cp437.h"
#include "base/text.h"

// The reasons follow the form's for control files: what was typed, the rule, and the fix where
// there is one ('name "games.new": no "." - the BBS puts "games." in front itself'). The limits
// are not worked out again here: the new area's table goes through the same database model that
// /verify uses, and what that model would report is the reason.

namespace areas::ng {

namespace {

// Reasons are code page 437, so UTF-8 input is recoded with '?' for any character that code page
// lacks; q also quotes the recoded text.
std::string cp(std::string_view utf8) { return base::cp437_from_utf8_or(utf8, '?'); }
std::string q(std::string_view utf8) { return base::quoted(cp(utf8)); }

// A value that cannot go into the file as it is: control characters, or bytes that are no UTF-8.
std::optional<std::string> check_text(std::string_view label, std::string_view value) {
  // Only the first control character is named, and it is escaped so the reason itself carries
  // none.
  if (const auto c = std::find_if(value.begin(), value.end(), base::is_control); c != value.end()) {
    return std::string(label) + ": a control character (" +
           base::escape_controls(std::string(1, *c), base::TextCode::kUtf8) + ") - leave it out";
  }
  // The UTF-8 check comes second, so a value with both faults is reported for its control
  // character.
  if (!ng_valid_utf8(value))
    return std::string(label) + ": bytes that are no UTF-8 - TOML refuses them";
  return std::nullopt;
}

// One word: not empty, no blank.
std::optional<std::string> check_word(std::string_view label, std::string_view value) {
  if (value.empty()) return std::string(label) + ": empty - every area needs one";
  // Only a space or a tab counts as a blank here: "my games" fails, as does a name with a tab in
  // it.
  if (value.find_first_of(" \t") != std::string_view::npos)
    return std::string(label) + " " + q(value) + ": one word only";
  return std::nullopt;
}

// Maps the model's problem keys to the labels check_ng_fields uses, so both kinds of reason name a
// field the same way; any other key becomes "value".
const char* label_of(std::string_view key) {
  if (key == "download") return "download directory";
  if (key == "upload") return "upload path";
  if (key == "filelist") return "filelist path";
  return "value";
}

// What the database model says about the new area `table` in the division `key`: its first
// limit broken, as a reason.
std::optional<std::string> check_limits(const NgTable& table, std::string_view key,
                                        bool in_division, std::string_view sys_path) {
  std::vector<NgProblem> problems;
  // The model fills problems; only the three path kinds below end the check, the first of them in
  // the model's order wins, and others such as an unknown type are passed over.
  NgArea a = ng_area_of(table, sys_path, &problems);
  for (const NgProblem& p : problems) {
    const std::string label = label_of(p.key);
    switch (p.kind) {
      case NgProblemKind::kPathCut:
        return label + ": " + std::to_string(p.size) + " bytes, the BBS reads " +
               std::to_string(kNgMaxPath);
      case NgProblemKind::kJoinedTooLong:
      case NgProblemKind::kPathEmptied:
        return label + ": joined to the sys_path " + q(sys_path) + " it has " +
               std::to_string(p.size) + " bytes, the BBS reads " + std::to_string(kNgMaxPath);
      default:
        break;
    }
  }
  // The length is taken before ng_full_name cuts the name to kNgMaxPath, so an overlong full name
  // is still caught: key "games" and name "new" give 5 + 1 + 3 = 9.
  const std::size_t full = in_division ? key.size() + 1 + a.name.size() : a.name.size();
  // full_name has to be set before ng_record_size, which counts it in the record.
  a.full_name = ng_full_name(key, a.name, in_division);
  if (in_division && full > kNgMaxPath) {
    return "name: the full name " + q(std::string(key) + "." + a.name) + " has " +
           std::to_string(full) + " bytes, the BBS reads " + std::to_string(kNgMaxPath);
  }
  if (const std::size_t record = ng_record_size(a); record > kNgAreaRecord) {
    // The longest text is the one to shorten (the paths as the BBS stores them).
    const std::pair<const char*, const std::string*> texts[] = {
        {"description", &a.description}, {"ACS", &a.acs},           {"menu", &a.menu},
        {"barricade", &a.barricade},     {"download", &a.download}, {"upload", &a.upload},
        {"filelist", &a.filelist}};
    // When two texts have the same length, max_element keeps the first, so the description is
    // suggested ahead of an ACS of equal length.
    const auto longest = std::max_element(
        std::begin(texts), std::end(texts),
        [](const auto& x, const auto& y) { return x.second->size() < y.second->size(); });
    return "the area's record would have " + std::to_string(record) +
           " bytes (each text and one more), the BBS takes " + std::to_string(kNgAreaRecord) +
           " - shorten the " + longest->first;
  }
  return std::nullopt;
}

}  // namespace

// The first failing check gives the reason, in this order: one word, text, no ".", the other
// texts, types, an empty division, an empty download, drive letters.
std::optional<std::string> check_ng_fields(const NgNewArea& area) {
  if (auto bad = check_word("name", area.name)) return bad;
  if (auto bad = check_text("name", area.name)) return bad;
  if (area.name.find('.') != std::string::npos) {
    return "name " + q(area.name) +
           ": no \".\" - the BBS puts the division's key and \".\" in front itself";
  }
  const std::pair<const char*, const std::string*> texts[] = {
      {"description", &area.description},
      {"ACS", &area.acs},
      {"menu", &area.menu},
      {"division", &area.division},
      {"download directory", &area.download},
      {"upload path", &area.upload},
      {"filelist path", &area.filelist},
      {"barricade", &area.barricade}};
  for (const auto& [label, value] : texts) {
    if (auto bad = check_text(label, *value)) return bad;
  }
  // Each type is checked on its own, so the reason names "types" but not which one failed.
  for (const std::string& type : area.types) {
    if (auto bad = check_text("types", type)) return bad;
  }
  // An empty division is refused; the top level has to be asked for with ".".
  if (area.division.empty())
    return std::string("division: empty - a division key, or \".\" for the top level");
  if (area.download.empty()) return std::string("download directory: empty - every area needs one");
  // The BBS on Linux would join each to its sys_path, where no such directory or file is.
  const std::pair<const char*, const std::string*> paths[] = {
      {"download directory", &area.download},
      {"upload path", &area.upload},
      {"filelist path", &area.filelist}};
  for (const auto& [label, value] : paths) {
    // Only these three paths are checked for a letter followed by ':' at the start, such as
    // "C:\files"; the barricade is not.
    if (ng_drive_letter(*value))
      return std::string(label) + " " + q(*value) + ": no drive letters on Linux";
  }
  return std::nullopt;
}

std::optional<std::string> check_ng_division_fields(const NgNewDivision& division) {
  if (division.key.empty()) return std::string("division key: empty - every division needs one");
  // The key is checked for blanks before the text checks, so a key with both a blank and a control
  // character is reported as "one word only".
  if (division.key.find_first_of(" \t") != std::string::npos)
    return "division key " + q(division.key) + ": one word only";
  const std::pair<const char*, const std::string*> texts[] = {
      {"division key", &division.key},
      {"division description", &division.description},
      {"division ACS", &division.acs},
      {"division display file", &division.display_file}};
  for (const auto& [label, value] : texts) {
    if (auto bad = check_text(label, *value)) return bad;
  }
  return std::nullopt;
}

std::optional<std::string> check_ng_file(const NgFile& model, const NgTomlReading& toml,
                                         std::string_view file) {
  // A file that is too large is reported before the TOML result, by the model's first problem.
  if (model.status == NgStatus::kTooLarge)
    return std::string(file) + ": " + describe(model.problems.front());
  if (!toml.ok) {
    return std::string(file) + ", line " + std::to_string(toml.error_line) +
           ": TOML 1.0 refuses the file - mend it first (tavrin /verify tells how)";
  }
  // Only the first problem whose kind refuses the file is named, with its line.
  for (const NgProblem& p : model.problems) {
    if (refuses_file(p.kind)) {
      return std::string(file) + ", line " + std::to_string(p.line) +
             ": the BBS refuses the file - mend it first (tavrin /verify tells how)";
    }
  }
  return std::nullopt;
}

NgChecks check_ng_new(const NgFile& model, std::string_view sys_path,
                      const std::vector<NgNewArea>& areas,
                      const std::vector<NgNewDivision>& divisions, std::string_view file) {
  NgChecks checks;
  // The division keys there will be: the file's, then the new ones, each once (folded).
  std::unordered_map<std::string, std::string> keys;  // folded -> as written
  std::unordered_map<std::string, long> file_keys;    // folded -> line of the file's division
  std::vector<std::string> key_list;
  for (const NgDivision& d : model.divisions) {
    // With the same key written twice in the file, emplace keeps the first spelling in keys and
    // the first line in file_keys.
    if (keys.emplace(ng_folded(d.key), d.key).second) key_list.push_back(d.key);
    file_keys.emplace(ng_folded(d.key), d.line);
  }
  // The list is built from the file's keys only, before the new divisions are added, so an
  // unknown-key reason names only what the file already has, even though areas may also name the
  // new divisions.
  const std::string keys_named = ng_key_list(key_list);
  for (const NgNewDivision& d : divisions) {
    std::optional<std::string> reason = check_ng_division_fields(d);
    if (!reason) {
      // A clash with a file division gives that division's line; a key that is not in the file but
      // is already in keys must belong to an earlier new division.
      if (const auto at = file_keys.find(ng_folded(d.key)); at != file_keys.end()) {
        reason = "division key " + q(d.key) + ": already a division (" + std::string(file) +
                 ", line " + std::to_string(at->second) + ")";
      } else if (!keys.emplace(ng_folded(d.key), d.key).second) {
        reason = "division key " + q(d.key) + ": twice among the new divisions";
      }
    }
    if (!reason) {
      const std::size_t record =
          ng_division_record_size(d.key, d.description, d.acs, d.display_file);
      if (record > kNgDivisionRecord) {
        // The display file is suggested only when it is strictly longer than the description; the
        // key and the ACS are never suggested.
        const bool display = d.display_file.size() > d.description.size();
        reason = "division " + q(d.key) + ": its record would have " + std::to_string(record) +
                 " bytes, the BBS takes " + std::to_string(kNgDivisionRecord) + " - shorten the " +
                 (display ? "display file" : "description");
      }
    }
    // A reason or std::nullopt is pushed for every division, so entry i of the result belongs to
    // division i.
    checks.divisions.push_back(std::move(reason));
  }

  const std::unordered_map<std::string, long>& taken = model.full_names;
  std::unordered_set<std::string> new_names;
  for (const NgNewArea& area : areas) {
    std::optional<std::string> reason = check_ng_fields(area);
    // Only a division of exactly "." means the top level; for the top level, key stays empty.
    const bool top = area.division == ".";
    std::string key;
    // The key is not looked up once a field check has failed, so each area gets one reason at
    // most.
    if (!reason && !top) {
      const auto at = keys.find(ng_folded(area.division));
      if (at == keys.end()) {
        reason = "division " + q(area.division) + ": no such division key in " + std::string(file) +
                 (keys_named.empty() ? std::string(" (it has none)")
                                     : " (keys: " + cp(keys_named) + ")") +
                 " - \".\" for the top level";
      } else {
        key = at->second;
      }
    }
    // check_limits reads the table that ng_table_of makes from the area and the resolved key, with
    // in_division false for the top level.
    if (!reason) reason = check_limits(ng_table_of(area, key), key, !top, sys_path);
    if (!reason) {
      const std::string full = ng_full_name(key, area.name, !top);
      // Full names are compared folded, so "Games.New" clashes with an existing "games.new"; taken
      // holds the line of the file's first area with that name.
      if (const auto at = taken.find(ng_folded(full)); at != taken.end()) {
        reason = "name " + q(full) + ": already an area (" + std::string(file) + ", line " +
                 std::to_string(at->second) + ")";
      } else if (!new_names.insert(ng_folded(full)).second) {
        reason = "name " + q(full) + ": twice among the new areas";
      }
    }
    checks.areas.push_back(std::move(reason));
  }
  return checks;
}

}  // namespace areas::ng
