// The fuzz check of the areas.toml model (Maximus NG). It judges the model by what the file itself
// shows and by toml++ read directly here, not through the program's own TOML code.
#include <toml++/toml.h>

#include <algorithm>
#include <string>
#include <vector>

#include "areas/ng/database.h"
#include "areas/ng/tables.h"
#include "areas/ng/toml.h"
#include "areas/ng/toml_pieces.h"
#include "areas/ng/writer.h"
#include "fuzz/fuzz_checks.h"

namespace fuzz {

namespace {

// Line `n` (from 1) of `data`, without its LF and the CR before it.
std::string line_of(std::string_view data, long n) {
  std::size_t at = 0;
  for (long i = 1; i < n; ++i) {
    const std::size_t lf = data.find('\n', at);
    if (lf == std::string_view::npos) return "<past the end>";
    at = lf + 1;
  }
  std::string_view line = data.substr(at, data.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r' && data.find('\n', at) != std::string_view::npos)
    line.remove_suffix(1);
  return std::string(line);
}

// True when `line` is the header "[[name]]" of an array table, blanks allowed around.
bool is_header(const std::string& line, std::string_view name) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line.compare(i, 2, "[[") != 0) return false;
  const std::size_t close = line.find("]]", i + 2);
  if (close == std::string::npos) return false;
  std::string inner = line.substr(i + 2, close - i - 2);
  inner.erase(0, inner.find_first_not_of(" \t"));
  inner.erase(inner.find_last_not_of(" \t") + 1);
  return inner == name;
}

// A value as both readers must agree on it: its kind, a string's bytes, an array's items.
std::string shown(const areas::ng::NgValue* v) {
  if (v == nullptr) return "-";
  if (v->kind == areas::ng::NgValue::Kind::kString) return "s:" + v->text;
  if (v->kind == areas::ng::NgValue::Kind::kOther) return "o";
  std::string out = "[";
  for (const areas::ng::NgValue& item : v->items) out += shown(&item) + ",";
  return out + "]";
}

std::string shown(const toml::node* n) {
  if (n == nullptr) return "-";
  if (const auto* s = n->as_string()) return "s:" + s->get();
  if (const auto* a = n->as_array()) {
    std::string out = "[";
    for (const toml::node& item : *a) out += shown(&item) + ",";
    return out + "]";
  }
  return "o";
}

constexpr std::string_view kAreaKeys[] = {"name",      "description", "acs",    "menu",
                                          "division",  "download",    "upload", "filelist",
                                          "barricade", "types"};
constexpr std::string_view kDivisionKeys[] = {"name", "key",          "description",
                                              "acs",  "display_file", "level"};

// The tables of kind `name` that toml++ reads, as "line|key=value|..." in file order.
std::vector<std::string> toml_tables(const toml::table& doc, std::string_view name) {
  std::vector<std::string> out;
  const toml::array* array = doc[name].as_array();
  if (array == nullptr) return out;
  const auto& keys =
      name == "area"
          ? std::vector<std::string_view>(std::begin(kAreaKeys), std::end(kAreaKeys))
          : std::vector<std::string_view>(std::begin(kDivisionKeys), std::end(kDivisionKeys));
  for (const toml::node& node : *array) {
    const toml::table* t = node.as_table();
    if (t == nullptr) return {"<no table>"};
    std::string row = std::to_string(t->source().begin.line);
    for (const std::string_view key : keys)
      row += "|" + std::string(key) + "=" + shown(t->get(key));
    out.push_back(row);
  }
  return out;
}

std::vector<std::string> model_tables(const std::vector<areas::ng::NgTable>& tables,
                                      areas::ng::NgTable::Kind kind) {
  std::vector<std::string> out;
  const bool area = kind == areas::ng::NgTable::Kind::kArea;
  for (const areas::ng::NgTable& t : tables) {
    if (t.kind != kind) continue;
    std::string row = std::to_string(t.line);
    const auto keys =
        area ? std::vector<std::string_view>(std::begin(kAreaKeys), std::end(kAreaKeys))
             : std::vector<std::string_view>(std::begin(kDivisionKeys), std::end(kDivisionKeys));
    for (const std::string_view key : keys) {
      const std::optional<areas::ng::NgValue> v = t.find(key);
      row += "|" + std::string(key) + "=" + shown(v ? &*v : nullptr);
    }
    out.push_back(row);
  }
  return out;
}

std::string first_difference(const std::vector<std::string>& got,
                             const std::vector<std::string>& want) {
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
    const std::string g = i < got.size() ? got[i] : "<none>";
    const std::string w = i < want.size() ? want[i] : "<none>";
    if (g != w)
      return "table " + std::to_string(i) + ": model " + g.substr(0, 200) + ", TOML " +
             w.substr(0, 200);
  }
  return "";
}

}  // namespace

std::string check_ng_file(std::string_view data) {
  const areas::ng::NgFile file = areas::ng::read_ng_file(data, areas::ng::kNgDefaultSysPath);
  for (const areas::ng::NgProblem& p : file.problems) (void)areas::ng::describe(p);
  for (const areas::ng::NgProblem& p : areas::ng::verify_ng_text(data, "/opt/max"))
    (void)areas::ng::describe(p);

  // Every area and table comes from a header of the file.
  for (const areas::ng::NgArea& a : file.areas) {
    if (!is_header(line_of(data, a.line), "area"))
      return "area at line " + std::to_string(a.line) + " without its header";
  }
  for (const areas::ng::NgTable& t : file.tables) {
    const std::string_view name = t.kind == areas::ng::NgTable::Kind::kArea ? "area" : "division";
    if (!is_header(line_of(data, t.line), name))
      return "table at line " + std::to_string(t.line) + " without its header";
    if (t.last_line < t.line)
      return "table at line " + std::to_string(t.line) + " ends before it starts";
  }

  // A file TOML reads and that has none of the BBS's own constructs: the same tables both ways.
  const bool constructs =
      std::any_of(file.problems.begin(), file.problems.end(),
                  [](const areas::ng::NgProblem& p) { return areas::ng::from_reader(p.kind); });
  // (read_ng_toml keeps from toml++ what that version cannot read safely; what it reads whole,
  // toml++ may read here.)
  if (!constructs && areas::ng::read_ng_toml(data).ok) {
    try {
      const toml::table doc = toml::parse(data, std::string_view("fuzz.toml"));
      for (const auto& [name, kind] :
           {std::pair{std::string_view("area"), areas::ng::NgTable::Kind::kArea},
            std::pair{std::string_view("division"), areas::ng::NgTable::Kind::kDivision}}) {
        const std::string d =
            first_difference(model_tables(file.tables, kind), toml_tables(doc, name));
        if (!d.empty()) return std::string(name) + " tables differ: " + d;
      }
    } catch (const toml::parse_error&) {
    }
  }

  // TOML read a table at a time, and its tables cut into pieces down to single statements, finds
  // what toml++ finds reading the whole text: whether it is good, and else the first error. (In
  // a text with bytes that are no UTF-8 toml++ names that fault as soon as it decodes the 32 bytes
  // that hold it, before an error in front of it in those bytes; the pieces, which start
  // elsewhere, may name that one.)
  bool in_string = false;
  if (areas::ng::ng_valid_utf8(data) &&
      areas::ng::ng_toml_unsafe(data, in_string) == std::string_view::npos) {
    std::string whole = "ok";
    try {
      (void)toml::parse(data, std::string_view("areas.toml"));
    } catch (const toml::parse_error& e) {
      whole = std::to_string(e.source().begin.line) + ":" +
              std::to_string(e.source().begin.column) + " " + std::string(e.description());
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{48}, areas::ng::kNgTomlPiece}) {
      const areas::ng::NgTomlReading r = areas::ng::read_toml_tables(data, {}, piece);
      const std::string got = r.ok ? "ok"
                                   : std::to_string(r.error_line) + ":" +
                                         std::to_string(r.error_column) + " " + r.error;
      if (got != whole)
        return "TOML in pieces of " + std::to_string(piece) + ": " + got + ", whole: " + whole;
    }
  }

  // A written area leaves every byte of the old text in place around one inserted piece.
  areas::ng::NgNewArea a;
  a.name = "fuzzed";
  a.division = ".";
  a.download = "/srv/fuzzed";
  const areas::ng::NgInsertion r =
      areas::ng::insert_ng_tables(data, "/var/max", {a}, {}, "fuzz.toml");
  if (!r.refusal) {
    if (r.text.size() <= data.size()) return "the written text is not longer";
    std::size_t i = 0;
    while (i < data.size() && r.text[i] == data[i]) ++i;
    const std::size_t added = r.text.size() - data.size();
    if (r.text.compare(i + added, std::string::npos, data.substr(i)) != 0)
      return "bytes of the old text changed";
    // (Where the piece begins is not known to the byte: it may start with what follows it.)
    const auto count = [](std::string_view s) {
      std::size_t n = 0;
      for (std::size_t at = s.find("[[area]]"); at != std::string_view::npos;
           at = s.find("[[area]]", at + 1))
        ++n;
      return n;
    };
    if (count(r.text) != count(data) + 1) return "the written text does not hold one [[area]] more";
  }
  return "";
}

}  // namespace fuzz
