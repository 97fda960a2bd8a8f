#include "areas/ng/writer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "areas/model/new_area.h"
#include "areas/ng/check.h"
#include "areas/ng/database.h"
#include "areas/ng/toml.h"
#include "base/cp437.h"

// How the insertion works: the old text is read once by both readers, each new table is given
// the line of the old text it goes behind (its anchor), and the text is copied with the tables
// put in at their anchors. No byte of the old text is changed or moved within its lines. The
// read-back compares the tables of the two readings as multisets of digests of their values, so
// that it holds whatever order the tables come in, and holds no more than a number per table.

namespace areas::ng {

namespace {

constexpr long kEnd = LONG_MAX;  // the anchor "at the end of the file"

// Code page 437 text as UTF-8; bytes below 0x80, control characters included, stay as they are.
std::string utf8_of(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out += base::cp437_to_utf8(b);
    }
  }
  return out;
}

NgValue string_value(std::string_view text) {
  NgValue v;
  v.kind = NgValue::Kind::kString;
  v.text = text;
  return v;
}

// A table as one number, the same for every order of its keys: the digests of its values summed.
std::uint64_t digest(const NgTable& t) {
  std::uint64_t sum = t.others + (t.kind == NgTable::Kind::kArea ? 0 : 0x9e3779b97f4a7c15ULL);
  for (const auto& [key, value] : t.values()) sum += ng_digest(key, value);
  return sum;
}

// The tables of a reading as a sorted list of their digests (a multiset), `added` among them.
class Digests {
 public:
  explicit Digests(std::size_t tables = 0) { digests_.reserve(tables); }
  void take(const NgTable& t) { digests_.push_back(digest(t)); }
  std::vector<std::uint64_t> sorted() && {
    std::sort(digests_.begin(), digests_.end());
    return std::move(digests_);
  }

 private:
  std::vector<std::uint64_t> digests_;
};

std::vector<NgProblemKind> reader_kinds(const std::vector<NgProblem>& problems) {
  std::vector<NgProblemKind> kinds;
  for (const NgProblem& p : problems) {
    if (from_reader(p.kind)) kinds.push_back(p.kind);
  }
  std::sort(kinds.begin(), kinds.end());
  return kinds;
}

// The line end of `text`: that of its first line; LF for a file without any.
std::string_view line_end_of(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

// `text` with `tables` put in behind the lines of their anchors, each set apart by an empty line.
std::string assemble(std::string_view text, const std::map<long, std::vector<std::string>>& tables,
                     std::string_view eol) {
  std::string out;
  out.reserve(text.size() + 512);
  std::size_t at = 0;  // bytes of `text` copied
  long line = 0;       // lines of `text` copied
  // True when what is written so far ends with an empty line (or is nothing).
  const auto ends_blank = [&] {
    std::string_view s(out);
    if (s.empty()) return true;
    if (s.back() != '\n') return false;
    s.remove_suffix(1);
    const std::size_t lf = s.rfind('\n');
    const std::string_view last = lf == std::string_view::npos ? s : s.substr(lf + 1);
    return last.find_first_not_of(" \t\r") == std::string_view::npos;
  };
  for (const auto& [anchor, texts] : tables) {
    while (at < text.size() && line < anchor) {
      const std::size_t lf = text.find('\n', at);
      const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
      out.append(text.substr(at, next - at));
      at = next;
      ++line;
    }
    if (!out.empty() && out.back() != '\n') out += eol;  // a last line without its line end
    for (const std::string& t : texts) {
      if (!ends_blank()) out += eol;
      out += t;
    }
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

NgNewArea ng_area_from_form(const model::NewArea& area) {
  NgNewArea a;
  a.name = utf8_of(area.name);
  a.description = utf8_of(area.desc);
  a.acs = utf8_of(area.acs);
  a.division = utf8_of(area.division);
  a.download = area.download;
  a.upload = area.upload;
  a.filelist = area.filelist;
  return a;
}

std::string ng_basic_string(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

NgTable ng_table_of(const NgNewArea& area, std::string_view key) {
  NgTable t;
  t.kind = NgTable::Kind::kArea;
  const std::pair<const char*, std::string_view> texts[] = {{"name", area.name},
                                                            {"description", area.description},
                                                            {"acs", area.acs},
                                                            {"menu", area.menu},
                                                            {"division", key},
                                                            {"download", area.download},
                                                            {"upload", area.upload},
                                                            {"filelist", area.filelist},
                                                            {"barricade", area.barricade}};
  for (const auto& [k, v] : texts) t.set(k, string_value(v));
  NgValue types;
  types.kind = NgValue::Kind::kArray;
  for (const std::string& type : area.types) types.items.push_back(string_value(type));
  t.set("types", types);
  return t;
}

NgTable ng_table_of(const NgNewDivision& division) {
  NgTable t;
  t.kind = NgTable::Kind::kDivision;
  const std::pair<const char*, std::string_view> texts[] = {
      {"name", division.key},
      {"key", division.key},
      {"description", division.description},
      {"acs", division.acs},
      {"display_file", division.display_file}};
  for (const auto& [k, v] : texts) t.set(k, string_value(v));
  NgValue level;
  level.text = "0";
  t.set("level", level);
  return t;
}

// Both tables are written from their NgTable, so that what is written and what the read-back
// expects cannot part.
std::string ng_area_table(const NgNewArea& area, std::string_view eol) {
  std::string out = "[[area]]" + std::string(eol);
  for (const auto& [key, value] :
       ng_table_of(area, area.division == "." ? "" : area.division).values()) {
    out += key + " = ";
    if (value.kind == NgValue::Kind::kString) {
      out += ng_basic_string(value.text);
    } else {
      out += "[";
      for (std::size_t i = 0; i < value.items.size(); ++i)
        out += (i ? ", " : "") + ng_basic_string(value.items[i].text);
      out += "]";
    }
    out += eol;
  }
  return out;
}

std::string ng_division_table(const NgNewDivision& division, std::string_view eol) {
  std::string out = "[[division]]" + std::string(eol);
  for (const auto& [key, value] : ng_table_of(division).values()) {
    out += key + " = " +
           (value.kind == NgValue::Kind::kString ? ng_basic_string(value.text) : value.text) +
           std::string(eol);
  }
  return out;
}

NgInsertion insert_ng_tables(std::string_view text, std::string_view sys_path,
                             const std::vector<NgNewArea>& areas,
                             const std::vector<NgNewDivision>& divisions, std::string_view file) {
  NgInsertion result;
  // The old text's readings are kept as digests of their tables (with the new ones among them),
  // and the model itself only until the new text is made: the read-back then holds one reading
  // at a time.
  // (Each list of digests is made as long as it will be, so that it is never moved.)
  const std::size_t more = areas.size() + divisions.size();
  std::size_t tables = 0;
  Digests model_digests;
  Digests toml_digests;
  std::vector<NgProblemKind> model_kinds;
  std::vector<NgTable> added;
  {
    NgFile model = read_ng_file(text, sys_path, NgKeep::kNoAreas);
    tables = model.tables.size() + more;
    model_digests = Digests(tables);
    toml_digests = Digests(tables);
    const NgTomlReading toml = read_ng_toml(text, [&](NgTable&& t) { toml_digests.take(t); });
    if ((result.refusal = check_ng_file(model, toml, file))) return result;
    const NgChecks checks = check_ng_new(model, sys_path, areas, divisions, file);
    for (const auto* list : {&checks.divisions, &checks.areas}) {
      for (const std::optional<std::string>& reason : *list) {
        if (reason) {
          result.refusal = reason;
          return result;
        }
      }
    }

    const std::string_view eol = line_end_of(text);
    long last_area = 0;
    long last_division = 0;
    // The key of each division as the file (else the new division) writes it, and the last line
    // of the last area of each, by folded key.
    std::unordered_map<std::string, std::string> written_key;
    std::unordered_map<std::string, long> last_of_key;
    for (const NgTable& t : model.tables) {
      (t.kind == NgTable::Kind::kArea ? last_area : last_division) = t.last_line;
      if (t.kind == NgTable::Kind::kArea)
        last_of_key[ng_folded(t.string("division").value_or(""))] = t.last_line;
    }
    for (const NgDivision& d : model.divisions) written_key.emplace(ng_folded(d.key), d.key);
    for (const NgNewDivision& d : divisions) written_key.emplace(ng_folded(d.key), d.key);
    std::map<long, std::vector<std::string>> placed;
    std::vector<bool> done(areas.size(), false);
    const auto key_of = [&](const NgNewArea& a) -> std::string {
      if (a.division == ".") return "";
      const auto at = written_key.find(ng_folded(a.division));
      return at != written_key.end() ? at->second : a.division;
    };
    const auto put = [&](long anchor, const NgNewArea& a) {
      NgNewArea written = a;
      written.division = key_of(a);
      if (written.division.empty()) written.division = ".";
      placed[anchor].push_back(ng_area_table(written, eol));
      added.push_back(ng_table_of(written, key_of(a)));
    };
    for (const NgNewDivision& d : divisions) {
      const long anchor = last_area ? last_area : last_division ? last_division : kEnd;
      placed[anchor].push_back(ng_division_table(d, eol));
      added.push_back(ng_table_of(d));
      for (std::size_t i = 0; i < areas.size(); ++i) {
        if (!done[i] && areas[i].division != "." && ng_same(areas[i].division, d.key)) {
          put(anchor, areas[i]);
          done[i] = true;
        }
      }
    }
    for (std::size_t i = 0; i < areas.size(); ++i) {
      if (done[i]) continue;
      const auto at = last_of_key.find(ng_folded(key_of(areas[i])));
      const long anchor = at != last_of_key.end() ? at->second : 0;
      put(anchor ? anchor : last_area ? last_area : kEnd, areas[i]);
    }
    model_kinds = reader_kinds(model.problems);
    for (const NgTable& t : model.tables) model_digests.take(t);
    for (const NgTable& t : added) {
      model_digests.take(t);
      toml_digests.take(t);
    }
    result.text = assemble(text, placed, eol);
  }
  if (result.text.size() > kNgMaxFileSize) {  // a file no run of Tavrin would read again
    NgProblem p;
    p.kind = NgProblemKind::kTooLarge;
    p.size = result.text.size();
    result.refusal = std::string(file) + " with the new areas: " + describe(p);
    result.text.clear();
    return result;
  }

  // The read-back: both readings hold the old tables and the new ones, and nothing else changed.
  bool same_model = false;
  {
    // (The reader alone: what the database makes of the tables follows from them.)
    Digests digests(tables);
    const NgReading again = read_ng_tables(result.text, [&](NgTable&& t) { digests.take(t); });
    same_model = std::move(digests).sorted() == std::move(model_digests).sorted() &&
                 reader_kinds(again.problems) == model_kinds;
  }
  Digests digests(tables);
  const bool toml_ok = read_ng_toml(result.text, [&](NgTable&& t) { digests.take(t); }).ok;
  const bool same_toml = toml_ok && std::move(digests).sorted() == std::move(toml_digests).sorted();
  if (!same_model || !same_toml) {
    result.refusal =
        std::string(file) +
        ": read again, the new text would not hold exactly the old areas and the new " +
        (areas.size() + divisions.size() == 1 ? "one" : "ones") + " - nothing written";
    result.text.clear();
  }
  return result;
}

}  // namespace areas::ng
