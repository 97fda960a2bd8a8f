#include "areas/ng/database.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

// The database is built in the BBS's order: the divisions in file order, each with the areas that
// name its key, then every top-level area. An area can so be met twice (two divisions with one
// key, a division with an empty key): what its table itself does wrong is reported once, at its
// table, however often the database holds it. The areas are grouped by their folded division key
// first, so that the time is linear in the number of areas and divisions, not their product.

namespace areas::ng {

namespace {

using Kind = NgProblemKind;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

NgProblem make(Kind kind, long line, std::string_view text = {}) {
  NgProblem p;
  p.kind = kind;
  p.line = line;
  p.text = text;
  return p;
}

// The text of `key`, or "" when it is missing; a value that is there but no string is reported.
std::string text_of(const NgTable& table, std::string_view key, std::vector<NgProblem>* problems) {
  const std::optional<NgValue> v = table.find(key);
  if (!v) return {};
  if (v->kind == NgValue::Kind::kString) return v->text;
  if (problems != nullptr) {
    NgProblem p = make(Kind::kNotString, v->line, v->text);
    p.column = v->column;
    p.key = key;
    problems->push_back(std::move(p));
  }
  return {};
}

struct TypeName {
  std::string_view name;
  unsigned flags;
};
constexpr TypeName kTypes[] = {{"Slow", kNgSlow},
                               {"Staged", kNgStaged},
                               {"NoNew", kNgNoNew},
                               {"CD", kNgSlow | kNgStaged | kNgNoNew}};

}  // namespace

bool ng_known_type(std::string_view type) {
  return std::any_of(std::begin(kTypes), std::end(kTypes),
                     [&](const TypeName& t) { return ng_same(t.name, type); });
}

namespace {

void read_types(const NgTable& table, NgArea& area, std::vector<NgProblem>* problems) {
  const std::optional<NgValue> v = table.find("types");
  if (!v) return;
  if (v->kind != NgValue::Kind::kArray) {
    if (problems != nullptr) {
      NgProblem p = make(Kind::kTypesNotArray, v->line,
                         v->kind == NgValue::Kind::kString ? "\"" + v->text + "\"" : v->text);
      p.column = v->column;
      p.key = "types";
      problems->push_back(std::move(p));
    }
    return;
  }
  for (const NgValue& item : v->items) {
    if (item.kind != NgValue::Kind::kString) continue;  // not read at all
    area.types.push_back(item.text);
    const auto known = std::find_if(std::begin(kTypes), std::end(kTypes),
                                    [&](const TypeName& t) { return ng_same(t.name, item.text); });
    if (known != std::end(kTypes)) {
      area.type_flags |= known->flags;
    } else if (problems != nullptr) {
      NgProblem p = make(Kind::kTypeUnknown, item.line, item.text);
      p.column = item.column;
      p.key = "types";
      problems->push_back(std::move(p));
    }
  }
}

// The path of `key`: written, or the sys_path where the key is missing (or, for the download,
// no string). Reports what the database does to it.
std::string path_of(const NgTable& table, std::string_view key, std::string_view sys_path,
                    std::vector<NgProblem>* problems) {
  const std::optional<NgValue> v = table.find(key);
  const bool download = key == "download";
  const auto note = [&](NgProblem p) {
    p.key = key;
    p.detail = sys_path;
    if (problems != nullptr) problems->push_back(std::move(p));
  };
  if (!v || (v->kind != NgValue::Kind::kString && download)) {
    NgProblem p =
        make(download ? Kind::kNoDownload : Kind::kNoPath, table.line, v ? v->text : std::string());
    p.size = v ? 1 : 0;  // 1: there, but no string
    note(std::move(p));
    return std::string(sys_path);
  }
  if (v->kind != NgValue::Kind::kString) {
    NgProblem p = make(Kind::kNoPath, table.line, v->text);
    p.size = 1;
    note(std::move(p));
    return std::string(sys_path);
  }
  if (download && v->text.empty()) {
    note(make(Kind::kNoDownload, v->line, ""));  // size 2: empty
    if (problems != nullptr) problems->back().size = 2;
    return {};
  }
  NgPath path = ng_path(v->text, sys_path);
  NgProblem p = make(Kind::kPathCut, v->line, v->text);
  p.column = v->column;
  p.size = path.size;
  if (ng_drive_letter(v->text) && problems != nullptr) {
    NgProblem d = p;
    d.kind = Kind::kDriveLetter;
    d.key = key;
    d.detail = path.value;  // where the BBS looks
    problems->push_back(std::move(d));
  }
  if (path.cut) note(p);
  if (path.too_long) {
    p.kind = download ? Kind::kJoinedTooLong : Kind::kPathEmptied;
    note(std::move(p));
    if (!download) return {};
  }
  return std::move(path.value);
}

}  // namespace

std::string ng_folded(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool ng_same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool ng_drive_letter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

NgPath ng_path(std::string_view written, std::string_view sys_path) {
  NgPath p;
  // On Linux a drive letter is no root: "C:\files" is relative like any name, and an empty path
  // is the sys_path's directory itself.
  if (!written.empty() && (written[0] == '/' || written[0] == '\\')) {
    p.size = written.size();
    p.cut = written.size() > kNgMaxPath;
    p.value = written.substr(0, kNgMaxPath);
    return p;
  }
  p.joined = true;
  p.value = std::string(sys_path);
  if (!p.value.empty() && p.value.back() != '/') p.value += '/';
  p.value += written;
  p.size = p.value.size();
  p.too_long = p.size > kNgMaxPath;
  return p;
}

std::size_t ng_record_size(const NgArea& a) {
  std::size_t size = 1;
  for (const std::string* s : {&a.acs, &a.full_name, &a.download, &a.upload, &a.filelist,
                               &a.description, &a.menu, &a.barricade}) {
    size += s->size() + 1;
  }
  return size;
}

std::size_t ng_division_record_size(std::string_view key, std::string_view description,
                                    std::string_view acs, std::string_view display_file) {
  return 1 + key.size() + 1 + description.size() + 1 + acs.size() + 1 + display_file.size() + 1;
}

std::string ng_full_name(std::string_view key, std::string_view name, bool in_division) {
  if (!in_division) return std::string(name);
  std::string full = std::string(key) + "." + std::string(name);
  if (full.size() > kNgMaxPath) full.resize(kNgMaxPath);
  return full;
}

NgArea ng_area_of(const NgTable& table, std::string_view sys_path,
                  std::vector<NgProblem>* problems) {
  NgArea a;
  a.line = table.line;
  const bool named = table.find("name").has_value();
  a.name = text_of(table, "name", problems);
  if ((!named || a.name.empty()) && problems != nullptr)
    problems->push_back(make(Kind::kNoName, table.line));
  a.description = text_of(table, "description", problems);
  a.acs = text_of(table, "acs", problems);
  a.menu = text_of(table, "menu", problems);
  a.division = text_of(table, "division", problems);
  a.barricade = text_of(table, "barricade", problems);
  a.download = path_of(table, "download", sys_path, problems);
  a.upload = path_of(table, "upload", sys_path, problems);
  a.filelist = path_of(table, "filelist", sys_path, problems);
  read_types(table, a, problems);
  return a;
}

void build_ng_database(NgFile& file, std::string_view sys_path, NgKeep keep) {
  std::vector<NgProblem>& problems = file.problems;
  // Past the most problems kept only their number is, and whether one of them fails the
  // database; called after each table, whatever it added.
  bool failed_unkept = false;
  const auto keep_most = [&] {
    if (problems.size() <= kNgMaxProblems) return;
    failed_unkept =
        failed_unkept || std::any_of(problems.begin() + kNgMaxProblems, problems.end(),
                                     [](const NgProblem& p) { return fails_database(p.kind); });
    file.more_problems += problems.size() - kNgMaxProblems;
    problems.resize(kNgMaxProblems);
  };
  std::map<std::string, long> first_key;  // folded key -> line of its first division
  for (const NgTable& t : file.tables) {
    if (t.kind != NgTable::Kind::kDivision) continue;
    NgDivision d;
    d.line = t.line;
    d.key = text_of(t, "key", &problems);
    d.description = text_of(t, "description", &problems);
    d.acs = text_of(t, "acs", &problems);
    d.display_file = text_of(t, "display_file", &problems);
    if (const std::optional<NgValue> level = t.find("level"); level && level->text != "0") {
      NgProblem p = make(Kind::kLevel, level->line, level->text);
      p.column = level->column;
      p.detail = d.key;
      problems.push_back(std::move(p));
    }
    if (d.key.empty()) problems.push_back(make(Kind::kEmptyKey, t.line));
    const auto [first, added] = first_key.emplace(ng_folded(d.key), t.line);
    if (!added) {
      NgProblem p = make(Kind::kSameKey, t.line, d.key);
      p.other_line = first->second;
      problems.push_back(std::move(p));
    }
    const std::size_t record = ng_division_record_size(d.key, d.description, d.acs, d.display_file);
    if (record > kNgDivisionRecord) {
      NgProblem p = make(Kind::kDivisionRecordTooLong, t.line, d.key);
      p.size = record;
      problems.push_back(std::move(p));
    }
    file.divisions.push_back(std::move(d));
    keep_most();
  }

  // Each area table once, in file order, with what it does wrong itself; then grouped by the
  // folded key of its division (as indices into the list of tables). An area is made again from
  // its table each time the database gets it, so that no more than the database is held.
  std::unordered_map<std::string, std::vector<std::uint32_t>> by_key;
  std::size_t areas = 0;
  for (std::size_t i = 0; i < file.tables.size(); ++i) {
    const NgTable& t = file.tables[i];
    if (t.kind != NgTable::Kind::kArea) continue;
    const NgArea a = ng_area_of(t, sys_path, &problems);
    keep_most();
    by_key[ng_folded(a.division)].push_back(static_cast<std::uint32_t>(i));
    ++areas;
  }
  std::vector<std::string> keys;                                // each key once, as first written
  std::unordered_map<std::string, std::uint32_t> divisions_of;  // folded key -> divisions
  for (const NgDivision& d : file.divisions) {
    if (++divisions_of[ng_folded(d.key)] == 1) keys.push_back(d.key);
  }
  // How often the database holds an area whose division has the folded key `key`.
  const auto times = [&](const std::string& key) {
    const auto at = divisions_of.find(key);
    return (at == divisions_of.end() ? 0 : at->second) + (key.empty() ? 1 : 0);
  };

  // An area the database gets more than once (`copies`) is reported once per kind: what was
  // reported of it is kept.
  std::set<std::pair<long, Kind>> noted;  // (table line, kind)
  std::unordered_map<std::string, long>& first_line = file.full_names;
  const auto add_area = [&](const NgTable& t, std::string_view key, bool in_division,
                            std::uint32_t copies) {
    NgArea a = ng_area_of(t, sys_path);
    a.full_name = ng_full_name(key, a.name, in_division);
    a.index_name = a.full_name.substr(0, kNgIndexName);
    const auto note = [&](NgProblem p) {
      if (copies < 2 || noted.emplace(a.line, p.kind).second) problems.push_back(std::move(p));
    };
    if (in_division && key.size() + 1 + a.name.size() > kNgMaxPath) {
      NgProblem p = make(Kind::kNameCut, a.line, std::string(key) + "." + a.name);
      p.size = key.size() + 1 + a.name.size();
      note(std::move(p));
    }
    if (const std::size_t record = ng_record_size(a); record > kNgAreaRecord) {
      NgProblem p = make(Kind::kRecordTooLong, a.line, a.full_name);
      p.size = record;
      note(std::move(p));
    }
    const auto [first, added] = first_line.emplace(ng_folded(a.full_name), a.line);
    if (!added && first->second != a.line) {
      NgProblem p = make(Kind::kDuplicateName, a.line, a.full_name);
      p.other_line = first->second;
      note(std::move(p));
    }
    if (keep == NgKeep::kAll) file.areas.push_back(std::move(a));
    keep_most();
  };
  if (keep == NgKeep::kAll) {  // the database's size, so that its vector grows not by doubling
    std::size_t size = 0;
    for (const auto& [key, group] : by_key) size += group.size() * times(key);
    file.areas.reserve(size);
  }
  for (const NgDivision& d : file.divisions) {
    const std::string key = ng_folded(d.key);
    if (const auto at = by_key.find(key); at != by_key.end()) {
      for (const std::uint32_t i : at->second) add_area(file.tables[i], d.key, true, times(key));
    }
  }
  const std::string key_list = ng_key_list(keys);
  for (const NgTable& t : file.tables) {
    if (t.kind != NgTable::Kind::kArea) continue;
    const std::string division = text_of(t, "division", nullptr);
    if (division.empty()) {
      add_area(t, "", false, times(""));
    } else if (divisions_of.count(ng_folded(division)) == 0) {
      NgProblem p = make(Kind::kDropped, t.line, text_of(t, "name", nullptr));
      p.key = division;
      p.detail = key_list;
      problems.push_back(std::move(p));
      keep_most();
    }
  }
  if (areas == 0) problems.push_back(make(Kind::kNoAreas, 0));
  keep_most();
  const bool failed =
      failed_unkept || std::any_of(problems.begin(), problems.end(),
                                   [](const NgProblem& p) { return fails_database(p.kind); });
  file.status = areas == 0 ? NgStatus::kNoAreas : failed ? NgStatus::kFailed : NgStatus::kBuilt;
}

NgFile read_ng_file(std::string_view text, std::string_view sys_path, NgKeep keep) {
  NgReading reading = read_ng_tables(text);
  NgFile file;
  file.tables = std::move(reading.tables);
  file.problems = std::move(reading.problems);
  file.more_problems = reading.more_problems;
  if (!file.problems.empty() && file.problems.front().kind == Kind::kTooLarge) {
    file.status = NgStatus::kTooLarge;
    return file;
  }
  build_ng_database(file, sys_path, keep);
  if (reading.refused) file.status = NgStatus::kRefused;
  return file;
}

std::string ng_key_list(const std::vector<std::string>& keys) {
  constexpr std::size_t kShown = 10;    // keys named at most
  constexpr std::size_t kLength = 200;  // bytes of them at most (the first is always named)
  std::string out;
  std::size_t named = 0;
  for (const std::string& key : keys) {
    if (named == kShown || (named > 0 && out.size() + 2 + key.size() > kLength)) break;
    out += (named++ == 0 ? "" : ", ") + key;
  }
  if (named < keys.size()) out += " and " + std::to_string(keys.size() - named) + " more";
  return out;
}

}  // namespace areas::ng
