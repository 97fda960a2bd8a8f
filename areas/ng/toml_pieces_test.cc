#include "areas/ng/toml_pieces.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <algorithm>
#include <string>
#include <vector>

namespace areas::ng {
namespace {

// What a reading gives: ok or the error with its place and text, then per table its header line
// and the strings of the keys the BBS reads (sorted: the order keys come in is no part of it).
std::string summary(bool ok, long line, long column, const std::string& error,
                    const std::vector<std::string>& tables) {
  std::string out = ok ? "ok" : std::to_string(line) + ":" + std::to_string(column) + " " + error;
  for (const std::string& t : tables) out += "\n" + t;
  return out;
}

std::string in_pieces(const std::string& text, std::size_t piece) {
  std::vector<std::string> tables;
  const NgTomlReading r = read_toml_tables(
      text,
      [&](NgTable&& t) {
        std::vector<std::string> parts;
        for (const auto& [key, value] : t.values()) parts.push_back(key + "=" + value.text);
        std::sort(parts.begin(), parts.end());
        std::string row = std::to_string(t.line);
        for (const std::string& part : parts) row += " " + part;
        tables.push_back(row);
      },
      piece);
  if (!r.ok) tables.clear();  // (what was handed over before an error does not count)
  return summary(r.ok, r.error_line, r.error_column, r.error, tables);
}

std::string whole(const std::string& text) {
  try {
    const toml::table doc = toml::parse(text, std::string_view("areas.toml"));
    std::vector<std::pair<long, std::string>> rows;
    for (const char* name : {"area", "division"}) {
      const toml::array* array = doc[name].as_array();
      if (array == nullptr) continue;
      for (const toml::node& node : *array) {
        std::vector<std::string> parts;
        for (const auto& [key, value] : *node.as_table()) {
          if (!ng_known_key(key.str())) continue;
          const auto* s = value.as_string();
          parts.push_back(std::string(key.str()) + "=" + (s != nullptr ? s->get() : ""));
        }
        std::sort(parts.begin(), parts.end());
        std::string row;
        for (const std::string& part : parts) row += " " + part;
        rows.emplace_back(static_cast<long>(node.source().begin.line), row);
      }
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> tables;
    for (const auto& [line, row] : rows) tables.push_back(std::to_string(line) + row);
    return summary(true, 0, 0, "", tables);
  } catch (const toml::parse_error& e) {
    return summary(false, static_cast<long>(e.source().begin.line),
                   static_cast<long>(e.source().begin.column), std::string(e.description()), {});
  }
}

// Read a table at a time, and each table cut into pieces of every size down to one statement,
// TOML must give exactly what toml++ gives reading the whole text: the same tables, or the same
// first error at the same place. Each case is a way the pieces could part from the whole.
TEST(NgTomlPieces, ReadsAsTheWholeTextIsRead) {
  const std::string area = "[[area]]\nname = \"a\"\ndownload = \"/a\"\n";
  const std::string many = "[[area]]\nname = \"m\"\nk1 = 1\nk2 = 2\nk3 = 3\nk4 = 4\n";
  const char* kCases[] = {
      // Good files: keys of one table in many pieces, a dotted key going on in a later piece,
      // header lines inside a multi-line string and array, comments and CR LF.
      "# top\nversion = 1\n\n",
      "",
      "x = 1\n[[division]]\nkey = \"g\"\n",
      "[[area]]\nname = \"a\"\nt.a = 1\nk1 = 1\nk2 = 2\nt.b = 2\ndescription = \"d\"\n",
      "[[area]]\nnote = \"\"\"\n[[area]]\nname = 'x'\n\"\"\"\nname = \"a\"\n",
      "[[area]]\ntypes = [\n  [1],\n  \"[[area]]\",\n]\nname = \"a\"\n",
      "[[area]]  # the first\r\nname = \"a\"\r\n\r\n[[area]]\r\nname = \"b\"\r\n",
      "\xEF\xBB\xBF[[area]]\nname = \"a\"\nk1 = 1\nk2 = 2\nk1 = 3\n",
      "[[area]]\nnote = 'it''s'\nname = \"a\"\nq = \"\\\"[[area]]\"\n",
      // Errors: a key written twice in two pieces, a dotted key clashing with a value, the top
      // level clashing with the tables, an error behind an earlier clash, a string left open.
      "[[area]]\nname = \"a\"\nk1 = 1\nk2 = 2\nname = \"b\"\n",
      "[[area]]\nt.a = 1\nk1 = 1\nk2 = 2\nt = 3\n",
      "[[area]]\nt = 1\nk1 = 1\nk2 = 2\nt.a = 3\n",
      "area = 1\n[[division]]\nkey = \"g\"\n[[area]]\nname = \"a\"\n",
      "division.x = 1\nk = 2\n[[division]]\nkey = \"g\"\n",
      "k1 = 1\nk2 = 2\nk1 = 3\nk4 = = 4\n",
      "[[area]]\nname = \"a\"\nk1 = 1\nk1 = 2\n[[area]]\nname = = 1\n",
      "[[area]]\nname = \"\"\"open\n[[area]]\nname = \"b\"\n",
      "[[area]]\nname = \"a\" junk\n",
      // An error toml++ names by what follows it (it looks ahead): at the end of a piece the
      // next statement must be in view.
      "[[area]]\nname = \"a\"\n\"\nk1 = \"v\"\n",
      "[[area]]\nname = \"open\nk1 = \"v\"\n[[area]]\n",
      // A key of an earlier piece again, in a statement with a fault further on: the clash is
      // the first error.
      "[[area]]\nname = \"a\"\nk1 = \"v\"\nk2 = 2\nname = \"b\" junk\n",
      "[[area]]\nname = \"a\"\nk1 = \"v\"\nk2 = 2\nname = = \"b\"\n",
      "[[area]] junk\nname = \"a\"\n",
      "[[area]\nname = \"a\"\n",
      // Other tables: read whole.
      "[[area]]\nname = \"a\"\n[area.sub]\nx = 1\n",
      "[server]\nport = 1\n[[area]]\nname = \"a\"\n[server]\nport = 2\n",
  };
  std::vector<std::string> texts(std::begin(kCases), std::end(kCases));
  texts.push_back(area + many + area + many);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string want = whole(text);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{12}, std::size_t{40}, kNgTomlPiece}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(want, in_pieces(text, piece));
    }
  }
}

}  // namespace
}  // namespace areas::ng
