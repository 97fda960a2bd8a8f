/*
 * Turns the tables read from an areas.toml text into the BBS's divisions and areas and collects
 * problems on the way. read_ng_file reads the tables, then build_ng_database reads the divisions
 * and reads each area table once through ng_area_of. Copies of each area table are then placed
 * under every matching division key, and top-level ones at the top level, with names, record sizes
 * and duplicates checked at each placement. The path, full-name and record-size helpers mirror how
 * the BBS joins paths to its sys_path and sizes its records. The final status depends on whether
 * any area table exists and whether any problem fails the database.
 */
#include "areas/ng_database.h"

#include <algorithm>
#include <map>
#include <set>

// The database is built in the BBS's order: the divisions in file order, each with the areas that
// name its key, then every top-level area. An area can so be met twice (two divisions with one
// key, a division with an empty key): what its table itself does wrong is reported once, at its
// table, however often the database holds it.

namespace areas {

namespace {

using Kind = NgProblemKind;

// Folds only ASCII A-Z; every other byte, UTF-8 and code page 437 included, compares exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

// The case-folded map key, so "Games" and "GAMES" share one entry.
std::string folded(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

NgProblem make(Kind kind, long line, std::string_view text = {}) {
  NgProblem p;
  p.kind = kind;
  p.line = line;
  p.text = text;
  return p;
}

// The text of `key`, or "" when it is missing; a value that is there but no string is reported.
std::string text_of(const NgTable& table, std::string_view key, std::vector<NgProblem>* problems) {
  const NgValue* v = table.find(key);
  if (v == nullptr) return {};
  if (v->kind == NgValue::Kind::kString) return v->text;
  // A null list makes this a silent read; build_ng_database passes its own list in each call here.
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
// CD stands for all three other flags together; names are matched regardless of case through
// ng_same.
constexpr TypeName kTypes[] = {{"Slow", kNgSlow},
                               {"Staged", kNgStaged},
                               {"NoNew", kNgNoNew},
                               {"CD", kNgSlow | kNgStaged | kNgNoNew}};

void read_types(const NgTable& table, NgArea& area, std::vector<NgProblem>* problems) {
  const NgValue* v = table.find("types");
  if (v == nullptr) return;
  if (v->kind != NgValue::Kind::kArray) {
    if (problems != nullptr) {
      // A string is shown in its quotes, any other value as its raw text.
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
    // Each string item is kept, known or not; only known names add flags.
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
  const NgValue* v = table.find(key);
  const bool download = key == "download";
  const auto note = [&](NgProblem p) {
    p.key = key;
    p.detail = sys_path;
    if (problems != nullptr) problems->push_back(std::move(p));
  };
  // A missing path of any key, or a download that is not a string, falls back to the sys_path. The
  // download is reported as kNoDownload, upload and filelist as kNoPath.
  if (v == nullptr || (v->kind != NgValue::Kind::kString && download)) {
    NgProblem p =
        make(download ? Kind::kNoDownload : Kind::kNoPath, table.line, v ? v->text : std::string());
    p.size = v == nullptr ? 0 : 1;  // 1: there, but no string
    note(std::move(p));
    return std::string(sys_path);
  }
  // An upload or filelist that is not a string also falls back to the sys_path, reported with size
  // 1.
  if (v->kind != NgValue::Kind::kString) {
    NgProblem p = make(Kind::kNoPath, table.line, v->text);
    p.size = 1;
    note(std::move(p));
    return std::string(sys_path);
  }
  // An empty download is not joined: it stays empty and is reported with size 2.
  if (download && v->text.empty()) {
    note(make(Kind::kNoDownload, v->line, ""));  // size 2: empty
    // note pushed only when a list exists, so back() here is the entry just added.
    if (problems != nullptr) problems->back().size = 2;
    return {};
  }
  NgPath path = ng_path(v->text, sys_path);
  // One problem is built from the written value and reused. It becomes kDriveLetter for a download
  // that starts with a drive letter, kPathCut when a rooted path was truncated, and kJoinedTooLong
  // or kPathEmptied when the joined path is too long.
  NgProblem p = make(Kind::kPathCut, v->line, v->text);
  p.column = v->column;
  p.size = path.size;
  if (download && ng_drive_letter(v->text) && problems != nullptr) {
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
    // A too-long joined upload or filelist becomes empty, while a too-long download keeps its
    // whole joined value.
    if (!download) return {};
  }
  return std::move(path.value);
}

}  // namespace

bool ng_same(std::string_view a, std::string_view b) {
  // Equal lengths first, then each byte with ASCII folding.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

bool ng_drive_letter(std::string_view path) {
  // An ASCII letter followed by a colon is enough; nothing after the colon is checked.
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
    // A rooted path is cut to kNgMaxPath bytes, while size keeps the written length for the
    // report.
    p.value = written.substr(0, kNgMaxPath);
    return p;
  }
  p.joined = true;
  p.value = std::string(sys_path);
  // One slash joins them: "/var/max" and "files/x" give "/var/max/files/x". An empty sys_path adds
  // no slash.
  if (!p.value.empty() && p.value.back() != '/') p.value += '/';
  p.value += written;
  p.size = p.value.size();
  // A joined path is flagged too long but not cut here.
  p.too_long = p.size > kNgMaxPath;
  return p;
}

std::size_t ng_record_size(const NgArea& a) {
  // One leading byte plus each of eight texts with its end byte. For ACS "Demoted", full name
  // "games.big", download "/srv/big", upload and filelist "/var/max/", a 910-byte description and
  // empty menu and barricade: 1 + 8 + 10 + 9 + 10 + 10 + 911 + 1 + 1 = 961.
  std::size_t size = 1;
  for (const std::string* s : {&a.acs, &a.full_name, &a.download, &a.upload, &a.filelist,
                               &a.description, &a.menu, &a.barricade}) {
    size += s->size() + 1;
  }
  return size;
}

// Top-level areas keep their bare name; others get key, dot and name, so "games" and "dos" give
// "games.dos", cut to kNgMaxPath bytes.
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
  const NgValue* name = table.find("name");
  a.name = text_of(table, "name", problems);
  // A missing name and an empty one are both reported. So is a name that is no string: text_of
  // reports it and then gives "".
  if ((name == nullptr || a.name.empty()) && problems != nullptr)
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

void build_ng_database(NgFile& file, std::string_view sys_path) {
  std::vector<NgProblem>& problems = file.problems;
  std::map<std::string, long> first_key;  // folded key -> line of its first division
  for (const NgTable& t : file.tables) {
    if (t.kind != NgTable::Kind::kDivision) continue;
    NgDivision d;
    d.line = t.line;
    d.key = text_of(t, "key", &problems);
    d.description = text_of(t, "description", &problems);
    d.acs = text_of(t, "acs", &problems);
    d.display_file = text_of(t, "display_file", &problems);
    // The level is compared as text, so anything but a literal 0 is reported, with the division's
    // key as detail.
    if (const NgValue* level = t.find("level"); level != nullptr && level->text != "0") {
      NgProblem p = make(Kind::kLevel, level->line, level->text);
      p.column = level->column;
      p.detail = d.key;
      problems.push_back(std::move(p));
    }
    // A division with an empty key is reported but still kept; it takes part in the same-key check
    // and can collect areas.
    if (d.key.empty()) problems.push_back(make(Kind::kEmptyKey, t.line));
    const auto [first, added] = first_key.emplace(folded(d.key), t.line);
    if (!added) {
      NgProblem p = make(Kind::kSameKey, t.line, d.key);
      p.other_line = first->second;
      problems.push_back(std::move(p));
    }
    // One byte, the four texts and 4 more. Key "util", ACS "Demoted", no display file and a
    // 470-byte description give 1 + 7 + 4 + 0 + 470 + 4 = 486.
    const std::size_t record =
        1 + d.acs.size() + d.key.size() + d.display_file.size() + d.description.size() + 4;
    if (record > kNgDivisionRecord) {
      NgProblem p = make(Kind::kDivisionRecordTooLong, t.line, d.key);
      p.size = record;
      problems.push_back(std::move(p));
    }
    file.divisions.push_back(std::move(d));
  }

  // Each area table once, in file order, with what it does wrong itself.
  std::vector<NgArea> tables;
  for (const NgTable& t : file.tables) {
    if (t.kind == NgTable::Kind::kArea) tables.push_back(ng_area_of(t, sys_path, &problems));
  }
  std::set<std::pair<long, Kind>> noted;   // (table line, kind) of what is reported per table
  std::map<std::string, long> first_line;  // folded full name -> line of its first area
  // Places one copy of an area table under `key`, or at the top level, and checks what depends on
  // that placement. Through `noted`, a table placed more than once reports each kind only once.
  const auto place = [&](const NgArea& base, std::string_view key, bool in_division) {
    NgArea a = base;
    a.full_name = ng_full_name(key, a.name, in_division);
    a.index_name = a.full_name.substr(0, kNgIndexName);
    const auto note = [&](NgProblem p) {
      if (noted.emplace(a.line, p.kind).second) problems.push_back(std::move(p));
    };
    // The uncut length is checked, because ng_full_name has already cut the full name.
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
    const auto [first, added] = first_line.emplace(folded(a.full_name), a.line);
    // The line test stops a table placed twice, under two divisions with one key, from counting as
    // its own duplicate.
    if (!added && first->second != a.line) {
      NgProblem p = make(Kind::kDuplicateName, a.line, a.full_name);
      p.other_line = first->second;
      note(std::move(p));
    }
    file.areas.push_back(std::move(a));
  };
  for (const NgDivision& d : file.divisions) {
    for (const NgArea& a : tables) {
      if (ng_same(a.division, d.key)) place(a, d.key, true);
    }
  }
  // The distinct division keys, compared regardless of case, each in its first spelling. They
  // decide which areas are dropped and are listed in the reason.
  std::vector<std::string> keys;
  for (const NgDivision& d : file.divisions) {
    if (std::none_of(keys.begin(), keys.end(),
                     [&](const std::string& k) { return ng_same(k, d.key); }))
      keys.push_back(d.key);
  }
  // Only top-level areas are placed here. Areas with a known key were placed above, and the rest
  // are dropped and reported.
  for (const NgArea& a : tables) {
    if (a.division.empty()) {
      place(a, "", false);
    } else if (std::none_of(keys.begin(), keys.end(),
                            [&](const std::string& k) { return ng_same(k, a.division); })) {
      NgProblem p = make(Kind::kDropped, a.line, a.name);
      p.key = a.division;
      for (const std::string& k : keys) p.detail += (p.detail.empty() ? "" : ", ") + k;
      problems.push_back(std::move(p));
    }
  }
  if (tables.empty()) problems.push_back(make(Kind::kNoAreas, 0));
  const bool failed = std::any_of(problems.begin(), problems.end(),
                                  [](const NgProblem& p) { return fails_database(p.kind); });
  // Having no area tables decides the status, even when other problems fail the database.
  file.status = tables.empty() ? NgStatus::kNoAreas : failed ? NgStatus::kFailed : NgStatus::kBuilt;
}

NgFile read_ng_file(std::string_view text, std::string_view sys_path) {
  NgReading reading = read_ng_tables(text);
  NgFile file;
  file.tables = std::move(reading.tables);
  file.problems = std::move(reading.problems);
  build_ng_database(file, sys_path);
  // A refused file is still built, so its tables and problems stay available, but its status says
  // refused.
  if (reading.refused) file.status = NgStatus::kRefused;
  return file;
}

}  // namespace areas
