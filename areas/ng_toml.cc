#include "areas/ng_toml.h"

#include <toml++/toml.h>

#include <algorithm>
#include <set>

#include "areas/ng_database.h"
#include "base/path.h"
#include "base/place.h"

// toml++ is used header-only and only here, so the rest of the program never sees its types: a
// document is turned into the model's NgTable at once. Its tables iterate their keys in sorted
// order, not as written, which is all the same to the comparison: keys are looked up by name.

namespace areas {

namespace {

NgValue value_of(const toml::node& node) {
  NgValue v;
  v.line = static_cast<long>(node.source().begin.line);
  v.column = static_cast<long>(node.source().begin.column);
  if (const auto* s = node.as_string()) {
    v.kind = NgValue::Kind::kString;
    v.text = s->get();
  } else if (const auto* a = node.as_array()) {
    v.kind = NgValue::Kind::kArray;
    for (const toml::node& item : *a) v.items.push_back(value_of(item));
  } else if (const auto* i = node.as_integer()) {
    v.text = std::to_string(i->get());
  }
  return v;
}

void add_tables(const toml::table& doc, std::string_view name, NgTable::Kind kind,
                std::vector<NgTable>& out) {
  const toml::array* array = doc[name].as_array();
  if (array == nullptr) return;
  for (const toml::node& node : *array) {
    const toml::table* table = node.as_table();
    if (table == nullptr) continue;
    NgTable t;
    t.kind = kind;
    t.line = static_cast<long>(table->source().begin.line);
    for (const auto& [key, value] : *table)
      t.values.emplace_back(std::string(key.str()), value_of(value));
    out.push_back(std::move(t));
  }
}

// The keys the BBS uses, per kind of table.
constexpr std::string_view kAreaKeys[] = {"name",      "description", "acs",    "menu",
                                          "division",  "download",    "upload", "filelist",
                                          "barricade", "types"};
constexpr std::string_view kDivisionKeys[] = {"name", "key",          "description",
                                              "acs",  "display_file", "level"};

// A value as the comparison sees it: missing, a string, an array of what its items are, or
// something else (whose details the BBS does not use).
std::string shown(const NgValue* v) {
  if (v == nullptr) return "(missing)";
  switch (v->kind) {
    case NgValue::Kind::kString:
      return v->text;
    case NgValue::Kind::kArray: {
      std::string out = "[";
      for (const NgValue& item : v->items) out += (out.size() > 1 ? ", " : "") + shown(&item);
      return out + "]";
    }
    case NgValue::Kind::kOther:
      break;
  }
  return "(no string)";
}

bool same(const NgValue* a, const NgValue* b) {
  if ((a == nullptr) != (b == nullptr)) return false;
  if (a == nullptr) return true;
  if (a->kind != b->kind) return false;
  if (a->kind == NgValue::Kind::kString) return a->text == b->text;
  if (a->kind == NgValue::Kind::kArray) {
    return std::equal(a->items.begin(), a->items.end(), b->items.begin(), b->items.end(),
                      [](const NgValue& x, const NgValue& y) { return same(&x, &y); });
  }
  return true;
}

// toml++ 3.3 (Debian's) asks whether a character is whitespace in a way that reaches an
// "unreachable" point - undefined behaviour - for many non-ASCII characters (most of U+00A1 to
// U+0499, for one). It asks that outside strings and comments, after a backslash in a multi-line
// basic string, and of the first character after a line-ending backslash there. Such a character
// is never handed to it: the offset of the first one (`in_string` tells whether it is in a
// string), or npos. Outside strings and comments a
// non-ASCII character is a TOML error anyway. Scanning stops at a string left open on its line:
// toml++ stops there too.
std::size_t first_unsafe(std::string_view text, bool& in_string) {
  const auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const auto non_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      i = text.find('\n', i);
      continue;
    }
    const bool basic = c == '"';
    if (!basic && c != '\'') {
      if (non_ascii(c)) return i;
      ++i;
      continue;
    }
    const bool multi = text.substr(i, 3) == (basic ? "\"\"\"" : "'''");
    const std::string_view close = multi ? text.substr(i, 3) : text.substr(i, 1);
    i += close.size();
    for (;;) {
      if (i >= text.size() || (!multi && text[i] == '\n')) return std::string_view::npos;
      if (text.substr(i, close.size()) == close) {
        i += close.size();
        break;
      }
      if (basic && text[i] == '\\') {
        ++i;
        if (i >= text.size()) return std::string_view::npos;
        in_string = true;
        if (multi && non_ascii(text[i])) return i;
        if (multi && is_ws(text[i])) {
          while (i < text.size() && is_ws(text[i])) ++i;
          if (i < text.size() && non_ascii(text[i])) return i;
          continue;
        }
        in_string = false;
      }
      ++i;
    }
  }
  return std::string_view::npos;
}

// Line and column (characters, from 1) of byte `at` of `text`.
std::pair<long, long> position_of(std::string_view text, std::size_t at) {
  const std::string_view before = text.substr(0, at);
  const std::size_t line_start =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  const std::string_view in_line = before.substr(line_start);
  return {1 + static_cast<long>(std::count(before.begin(), before.end(), '\n')),
          1 + static_cast<long>(std::count_if(in_line.begin(), in_line.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
          }))};
}

const char* header_of(NgTable::Kind kind) {
  return kind == NgTable::Kind::kArea ? "[[area]]" : "[[division]]";
}

}  // namespace

NgTomlReading read_ng_toml(std::string_view text) {
  NgTomlReading r;
  bool unsafe_in_string = false;
  if (const std::size_t unsafe = first_unsafe(text, unsafe_in_string);
      unsafe != std::string_view::npos) {
    // An error in front of the character is the first error; else the character is.
    r = read_ng_toml(text.substr(0, unsafe));
    const auto [line, column] = position_of(text, unsafe);
    if (r.ok || std::pair(r.error_line, r.error_column) >= std::pair(line, column)) {
      r = NgTomlReading();
      r.error_line = line;
      r.error_column = column;
      r.error =
          unsafe_in_string
              ? "after a backslash in a multi-line string: a character the TOML library cannot "
                "take there"
              : "a character TOML does not allow here (outside strings and comments only ASCII)";
    }
    return r;
  }
  try {
    const toml::table doc = toml::parse(text, std::string_view("areas.toml"));
    add_tables(doc, "area", NgTable::Kind::kArea, r.tables);
    add_tables(doc, "division", NgTable::Kind::kDivision, r.tables);
    std::stable_sort(r.tables.begin(), r.tables.end(),
                     [](const NgTable& a, const NgTable& b) { return a.line < b.line; });
    r.ok = true;
  } catch (const toml::parse_error& e) {
    r.error = std::string(e.description());
    r.error_line = static_cast<long>(e.source().begin.line);
    r.error_column = static_cast<long>(e.source().begin.column);
  }
  return r;
}

std::vector<NgProblem> compare_ng_readings(const NgTomlReading& toml,
                                           const std::vector<NgTable>& tables,
                                           const std::vector<NgProblem>& explained) {
  std::vector<NgProblem> out;
  if (!toml.ok) return out;
  std::set<long> lines;
  for (const NgProblem& p : explained) lines.insert(p.line);
  const auto differs = [&](long line, std::string key, std::string model, std::string detail) {
    if (lines.count(line) != 0) return;
    NgProblem p;
    p.kind = NgProblemKind::kTomlDiffers;
    p.line = line;
    p.key = std::move(key);
    p.text = std::move(model);
    p.detail = std::move(detail);
    out.push_back(std::move(p));
  };
  const auto find = [](const std::vector<NgTable>& in, const NgTable& t) {
    return std::find_if(in.begin(), in.end(),
                        [&](const NgTable& o) { return o.kind == t.kind && o.line == t.line; });
  };
  for (const NgTable& t : toml.tables) {
    if (find(tables, t) == tables.end()) {
      differs(t.line, "", "",
              std::string("TOML reads a ") + header_of(t.kind) + " table here, the BBS does not");
    }
  }
  for (const NgTable& m : tables) {
    const auto at = find(toml.tables, m);
    if (at == toml.tables.end()) {
      differs(m.line, "", "",
              std::string("the BBS reads a ") + header_of(m.kind) + " table here, TOML does not");
      continue;
    }
    const auto compare = [&](std::string_view key) {
      const NgValue* a = m.find(key);
      const NgValue* b = at->find(key);
      if (!same(a, b)) differs(a ? a->line : b->line, std::string(key), shown(a), shown(b));
    };
    if (m.kind == NgTable::Kind::kArea) {
      for (const std::string_view key : kAreaKeys) compare(key);
    } else {
      for (const std::string_view key : kDivisionKeys) compare(key);
    }
  }
  return out;
}

std::vector<NgProblem> verify_ng_text(std::string_view text, std::string_view sys_path) {
  NgFile file = read_ng_file(text, sys_path);
  std::vector<NgProblem> problems = std::move(file.problems);
  const NgTomlReading toml = read_ng_toml(text);
  if (!toml.ok) {
    NgProblem p;
    p.kind = NgProblemKind::kTomlSyntax;
    p.line = toml.error_line;
    p.column = toml.error_column;
    p.detail = toml.error;
    problems.push_back(std::move(p));
  } else {
    std::vector<NgProblem> differences = compare_ng_readings(toml, file.tables, problems);
    problems.insert(problems.end(), differences.begin(), differences.end());
  }
  std::stable_sort(problems.begin(), problems.end(), [](const NgProblem& a, const NgProblem& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return problems;
}

std::optional<std::string> ng_sys_path_for(const std::string& areas_path) {
  const std::string maximus = base::directory_of(areas_path) + "/../../maximus.toml";
  std::string text;
  if (base::read_whole_file(maximus, text, kNgMaxFileSize)) return std::nullopt;
  try {
    const toml::table doc = toml::parse(text, std::string_view(maximus));
    if (const auto* s = doc["sys_path"].as_string()) return s->get();
    for (const auto& [key, node] : doc) {
      if (const toml::table* t = node.as_table()) {
        if (const auto* s = (*t)["sys_path"].as_string()) return s->get();
      }
    }
  } catch (const toml::parse_error&) {
  }
  return std::nullopt;
}

}  // namespace areas
