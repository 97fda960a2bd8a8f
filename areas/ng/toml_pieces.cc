#include "areas/ng/toml_pieces.h"

#include <toml++/toml.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <optional>

// How a file is read in pieces: a small lexer of TOML's own rules (strings, comments, brackets)
// finds where each statement ends and which lines are table headers. Each piece is a run of whole
// statements of one table; a piece other than the table's first gets the table's header line in
// front, and the positions toml++ names are turned back into the file's. What toml++ would find
// only with the whole file in view is checked apart:
// - an [[area]] table is a table of its own, so one table's keys never meet another's; only
//   the top level can clash with them, by a key "area" or "division" of its own (then the first
//   such header is read together with the statement of that key);
// - a key of one piece of a table may clash with a key of another piece (written twice, or a
//   dotted key going on): the top-level keys of each piece are kept as digests, and the
//   statements of each key found in two pieces are read together.
// The first error of all, by its place in the file, is the one reported: the one toml++ names
// reading the whole file, which stops there. (Bytes that are no UTF-8 toml++ finds by 32 at a
// time from the start of what it reads: in a piece it may so name an error in front of them that
// it would have passed over reading the whole file, or the other way round. Both are errors;
// the reader's own check names those bytes exactly.)

namespace areas::ng {

namespace {

// Turns a position of toml++ in the text it was given into one of the file.
using LineMap = std::function<long(long)>;

NgValue value_of(const toml::node& node, const LineMap& line_of) {
  NgValue v;
  v.line = line_of(static_cast<long>(node.source().begin.line));
  v.column = static_cast<long>(node.source().begin.column);
  if (const auto* s = node.as_string()) {
    v.kind = NgValue::Kind::kString;
    v.text = s->get();
  } else if (const auto* a = node.as_array()) {
    v.kind = NgValue::Kind::kArray;
    for (const toml::node& item : *a) v.items.push_back(value_of(item, line_of));
  } else if (const auto* i = node.as_integer()) {
    v.text = std::to_string(i->get());
  }
  return v;
}

// The keys of `table` into `t`: those the BBS reads as values (a later one replacing an earlier
// one of the same key: a dotted key going on in another piece), the others into the digest.
void add_keys(const toml::table& table, const LineMap& line_of, NgTable& t,
              long before = LONG_MAX) {
  for (const auto& [key, value] : table) {
    if (line_of(static_cast<long>(key.source().begin.line)) >= before) continue;
    const std::string_view name = key.str();
    if (!ng_known_key(name)) {
      t.others += ng_digest(name, value_of(value, line_of));
      continue;
    }
    t.set(name, value_of(value, line_of));
  }
}

// The [[area]] and [[division]] tables of a whole document, in the order of their lines.
void add_tables(const toml::table& doc, const std::function<void(NgTable&&)>& each) {
  std::vector<NgTable> tables;
  const LineMap same = [](long line) { return line; };
  for (const auto& [name, kind] :
       {std::pair{std::string_view("area"), NgTable::Kind::kArea},
        std::pair{std::string_view("division"), NgTable::Kind::kDivision}}) {
    const toml::array* array = doc[name].as_array();
    if (array == nullptr) continue;
    for (const toml::node& node : *array) {
      const toml::table* table = node.as_table();
      if (table == nullptr) continue;
      NgTable t;
      t.kind = kind;
      t.line = static_cast<long>(table->source().begin.line);
      add_keys(*table, same, t);
      tables.push_back(std::move(t));
    }
  }
  std::stable_sort(tables.begin(), tables.end(),
                   [](const NgTable& a, const NgTable& b) { return a.line < b.line; });
  if (each) {
    for (NgTable& t : tables) each(std::move(t));
  }
}

// --- The lexer: where statements end, which lines are headers.

bool is_space(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The end of the string that opens at `at` (with one or three quotes of either kind): behind its
// closing quotes, or at the line end where a one-line string is left open, or the end of the text.
std::size_t string_end(std::string_view t, std::size_t at) {
  const char q = t[at];
  const bool basic = q == '"';
  const std::string three(3, q);
  if (t.substr(at, 3) == three) {
    for (std::size_t k = at + 3; k < t.size(); ++k) {
      if (basic && t[k] == '\\') {
        ++k;
        continue;
      }
      if (t.substr(k, 3) == three) {
        k += 3;
        for (int extra = 0; extra < 2 && k < t.size() && t[k] == q; ++extra) ++k;  // content
        return k;
      }
    }
    return t.size();
  }
  for (std::size_t k = at + 1; k < t.size(); ++k) {
    if (t[k] == '\n') return k;
    if (basic && t[k] == '\\' && k + 1 < t.size() && t[k + 1] != '\n') {
      ++k;
      continue;
    }
    if (t[k] == q) return k + 1;
  }
  return t.size();
}

// The end of the statement whose first character is at `at`: behind the line end that closes it
// outside every string and bracket, or the end of the text.
std::size_t statement_end(std::string_view t, std::size_t at) {
  int depth = 0;
  std::size_t k = at;
  while (k < t.size()) {
    const char c = t[k];
    if (c == '\n') {
      ++k;
      if (depth == 0) return k;
    } else if (c == '#') {
      k = std::min(t.find('\n', k), t.size());
    } else if (c == '"' || c == '\'') {
      k = string_end(t, k);
    } else {
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && depth > 0) --depth;
      ++k;
    }
  }
  return k;
}

// One step of the lexer: a header line, or a statement (blank and comment lines are passed over).
struct Unit {
  bool header = false;
  std::size_t begin = 0;  // the start of its first line
  std::size_t end = 0;    // behind its last line end
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : t_(text) {}

  bool next(Unit& unit) {
    while (at_ < t_.size()) {
      std::size_t k = at_;
      if (k == 0 && t_.substr(0, 3) == kBom) k = 3;  // a byte-order mark before the first line
      while (k < t_.size() && is_space(t_[k])) ++k;
      const std::size_t eol = std::min(t_.find('\n', k), t_.size());
      const std::size_t line_end = eol == t_.size() ? eol : eol + 1;
      if (k == eol || t_[k] == '#' || (t_[k] == '\r' && k + 1 == eol)) {
        at_ = line_end;
        continue;
      }
      unit.header = t_[k] == '[';
      unit.begin = at_;
      unit.end = unit.header ? line_end : statement_end(t_, k);
      at_ = unit.end;
      return true;
    }
    return false;
  }

 private:
  std::string_view t_;
  std::size_t at_ = 0;
};

// The name of a header line "[[area]]" or "[[division]]" (blanks around, a comment behind), or
// "" for any other header.
std::string_view plain_header(std::string_view line) {
  std::size_t k = line.substr(0, 3) == kBom ? 3 : 0;
  const auto blanks = [&] {
    while (k < line.size() && is_space(line[k])) ++k;
  };
  blanks();
  if (line.substr(k, 2) != "[[") return {};
  k += 2;
  blanks();
  std::string_view name;
  for (const std::string_view n : {std::string_view("area"), std::string_view("division")}) {
    if (line.substr(k, n.size()) == n) name = n;
  }
  if (name.empty()) return {};
  k += name.size();
  blanks();
  if (line.substr(k, 2) != "]]") return {};
  k += 2;
  blanks();
  const std::string_view rest = line.substr(k);
  if (rest.empty() || rest[0] == '#' || rest == "\n" || rest == "\r\n" || rest == "\r") return name;
  return {};
}

// --- Reading the pieces.

// A top-level key of a table, in one of its pieces: for finding the keys of two pieces.
struct KeyAt {
  std::uint64_t hash;
  std::uint32_t line;   // of the file, from 1
  std::uint32_t piece;  // of the table, from 0
};

struct Error {
  long line = 0;
  long column = 0;
  std::string text;
  bool before(const Error& other) const {
    return std::pair(line, column) < std::pair(other.line, other.column);
  }
};

Error error_of(const toml::parse_error& e, const LineMap& line_of) {
  return {line_of(static_cast<long>(e.source().begin.line)),
          static_cast<long>(e.source().begin.column), std::string(e.description())};
}

// The first error toml++ finds in `source`, its lines turned into the file's by `line_of`.
std::optional<Error> first_error(const std::string& source, const LineMap& line_of) {
  try {
    (void)toml::parse(source, std::string_view("areas.toml"));
  } catch (const toml::parse_error& e) {
    return error_of(e, line_of);
  }
  return std::nullopt;
}

class PieceReader {
 public:
  PieceReader(std::string_view text, const std::function<void(NgTable&&)>& each, std::size_t piece)
      : t_(text), each_(each), piece_(piece) {}

  // False when the file has a table other than [[area]] and [[division]]: then it is read whole.
  bool fits() const {
    Lexer lexer(t_);
    Unit u;
    while (lexer.next(u)) {
      if (u.header && plain_header(t_.substr(u.begin, u.end - u.begin)).empty()) return false;
    }
    return true;
  }

  NgTomlReading read() {
    Lexer lexer(t_);
    Unit u;
    std::size_t piece_begin = 0;
    while (!error_ && lexer.next(u)) {
      if (u.header) {
        end_piece(u.begin);
        end_table();
        if (error_) break;
        start_table(u);
        piece_begin = u.begin;
      } else if (u.end - piece_begin >= piece_) {
        end_piece(u.end);
        piece_begin = u.end;
      }
    }
    if (!error_) end_piece(t_.size());
    end_table();  // (after an error too: two earlier pieces may clash before it)
    NgTomlReading r;
    if (error_) {
      r.error_line = error_->line;
      r.error_column = error_->column;
      r.error = std::move(error_->text);
    } else {
      r.ok = true;
    }
    return r;
  }

 private:
  // The line of byte `at`, which is never before the last one asked for.
  long line_at(std::size_t at) {
    line_ += static_cast<long>(std::count(t_.begin() + line_at_, t_.begin() + at, '\n'));
    line_at_ = at;
    return line_;
  }

  void start_table(const Unit& u) {
    table_ = NgTable();
    header_ = t_.substr(u.begin, u.end - u.begin);
    if (!header_.empty() && header_.back() == '\n') header_.remove_suffix(1);
    const std::string_view name = plain_header(header_);
    table_.kind = name == "area" ? NgTable::Kind::kArea : NgTable::Kind::kDivision;
    table_.line = line_at(u.begin);
    in_table_ = true;
    table_begin_ = u.begin;
    piece_end_ = u.begin;
    pieces_ = 0;
    // The first header of a name that the top level has as a key clashes with it.
    std::optional<long>& defined = name == "area" ? top_area_ : top_division_;
    if (defined) {
      const std::string statement = statement_at(*defined);
      const auto lines = static_cast<long>(std::count(statement.begin(), statement.end(), '\n'));
      const long key_line = *defined;
      const long header_line = table_.line;
      note(first_error(statement + std::string(header_) + "\n",
                       [&](long l) { return l > lines ? header_line : key_line + l - 1; }));
      defined.reset();
    }
  }

  // The piece of the current table from where the last one ended up to byte `end`, read by
  // toml++; its keys go into the table and the list of keys.
  void end_piece(std::size_t end) {
    const std::size_t begin = piece_end_;
    if (end <= begin && (pieces_ > 0 || !in_table_)) return;
    piece_end_ = end;
    const long first = line_at(begin);
    const std::uint32_t piece = pieces_++;
    const bool header = in_table_ && piece > 0;  // a piece behind the first gets it in front
    std::optional<Error> error = read_piece(t_.substr(begin, end - begin), first, header, piece);
    if (!error) return;
    if (end < t_.size()) {
      // toml++ looks a character or two ahead: an error at the piece's end may be one of the end
      // alone. Read with the next statement behind it, the piece says what the whole file says:
      // an error inside it, or none (then its keys are those in front of the next statement).
      Lexer next(t_.substr(end));
      Unit u;
      const std::size_t wider = next.next(u) ? end + u.end : t_.size();
      const long end_line =
          first + static_cast<long>(std::count(t_.begin() + begin, t_.begin() + end, '\n'));
      std::optional<Error> again =
          read_piece(t_.substr(begin, wider - begin), first, header, piece, end_line, true);
      if (!again || again->line >= end_line) {
        (void)read_piece(t_.substr(begin, wider - begin), first, header, piece, end_line);
        return;
      }
      error = again;
    }
    note(error);
    check_failed_statement(begin, end, first, error->line);
    // The keys in front of the error still count: one of them may clash with an earlier piece
    // before it. They are read again without the statement of the error and what follows.
    std::size_t error_at = begin;  // the start of the error's line
    for (long l = first; l < error->line && error_at < end; ++l)
      error_at = std::min(t_.find('\n', error_at), end) + 1;
    std::size_t cut = 0;
    Lexer lexer(t_.substr(begin, end - begin));
    for (Unit u; lexer.next(u) && begin + u.end <= error_at;) cut = u.end;
    if (cut > 0) (void)read_piece(t_.substr(begin, cut), first, header, piece);
  }

  // Reads `text`, whose first line is line `first` of the file (with the table's header in
  // front where `header` says), into the table and the list of keys; or its first error.
  // Only keys on lines before `before` count; `dry`: none does.
  std::optional<Error> read_piece(std::string_view text, long first, bool header,
                                  std::uint32_t piece, long before = LONG_MAX, bool dry = false) {
    std::string own;
    std::string_view source = text;
    LineMap line_of = [first](long l) { return first + l - 1; };
    if (header) {
      own = std::string(header_) + "\n" + std::string(text);
      source = own;
      line_of = [first, header_line = table_.line](long l) {
        return l == 1 ? header_line : first + l - 2;
      };
    }
    toml::table doc;
    try {
      doc = toml::parse(source, std::string_view("areas.toml"));
    } catch (const toml::parse_error& e) {
      return error_of(e, line_of);
    }
    const toml::table* table = &doc;
    if (in_table_) {
      const toml::array* array =
          doc[table_.kind == NgTable::Kind::kArea ? "area" : "division"].as_array();
      table = array != nullptr && !array->empty() ? array->back().as_table() : nullptr;
      if (table == nullptr || dry) return std::nullopt;
      add_keys(*table, line_of, table_, before);
    }
    if (dry) return std::nullopt;
    for (const auto& [key, value] : *table) {
      const auto line = line_of(static_cast<long>(key.source().begin.line));
      if (line >= before) continue;
      keys_.push_back(
          {std::hash<std::string_view>()(key.str()), static_cast<std::uint32_t>(line), piece});
      if (!in_table_ && key.str() == "area" && !top_area_) top_area_ = line;
      if (!in_table_ && key.str() == "division" && !top_division_) top_division_ = line;
    }
    return std::nullopt;
  }

  // The end of the current table (the top level too): keys of two pieces read together, then
  // the table handed over.
  void end_table() {
    if (pieces_ > 1) check_pieces();
    keys_.clear();
    if (in_table_ && !error_ && each_) each_(std::move(table_));
  }

  // Each key found in two pieces: its statements read together (behind the table's header),
  // earliest clash first, until none can come before the error already found.
  void check_pieces() {
    std::sort(keys_.begin(), keys_.end(), [](const KeyAt& a, const KeyAt& b) {
      return a.hash != b.hash ? a.hash < b.hash : a.line < b.line;
    });
    std::vector<std::vector<long>> groups;  // the lines of each such key's statements
    for (std::size_t i = 0; i < keys_.size();) {
      std::size_t j = i + 1;
      bool apart = false;
      for (; j < keys_.size() && keys_[j].hash == keys_[i].hash; ++j)
        apart = apart || keys_[j].piece != keys_[i].piece;
      if (apart) {
        std::vector<long> lines;
        for (std::size_t k = i; k < j; ++k) lines.push_back(keys_[k].line);
        groups.push_back(std::move(lines));
      }
      i = j;
    }
    // A clash is at a key's second statement or later.
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a[1] < b[1]; });
    // Where each of these statements starts, found in one pass over the file.
    std::vector<long> wanted;
    for (const std::vector<long>& lines : groups)
      wanted.insert(wanted.end(), lines.begin(), lines.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::vector<std::size_t> offsets = line_starts(wanted);
    const auto statement_on = [&](long line) {
      const auto i = std::lower_bound(wanted.begin(), wanted.end(), line) - wanted.begin();
      return statement_from(offsets[static_cast<std::size_t>(i)]);
    };
    for (const std::vector<long>& lines : groups) {
      if (error_ && error_->line < lines[1]) break;
      read_together(lines, statement_on);
    }
  }

  // The statements that start on the lines `lines` (in file order) read together behind the
  // table's header, their first error noted.
  void read_together(const std::vector<long>& lines,
                     const std::function<std::string(long)>& statement_on) {
    std::string source = in_table_ ? std::string(header_) + "\n" : std::string();
    std::vector<std::pair<long, long>> starts;  // (first line in `source`, line of the file)
    long at = in_table_ ? 2 : 1;
    for (const long line : lines) {
      const std::string statement = statement_on(line);
      starts.emplace_back(at, line);
      at += static_cast<long>(std::count(statement.begin(), statement.end(), '\n'));
      source += statement;
    }
    const long header_line = table_.line;
    note(first_error(source,
                     [&](long l) {
                       const auto s =
                           std::upper_bound(starts.begin(), starts.end(), std::pair(l, LONG_MAX));
                       if (s == starts.begin()) return header_line;
                       return std::prev(s)->second + (l - std::prev(s)->first);
                     }),
         true);
  }

  // The statement of an error at line `line`, inside the piece from byte `begin` (line `first`)
  // to `end`: its key may be one of an earlier piece, and toml++ reading the whole file names
  // that clash before any fault further on in the statement.
  void check_failed_statement(std::size_t begin, std::size_t end, long first, long line) {
    Lexer lexer(t_.substr(begin, end - begin));
    long at_line = first;
    std::size_t last = 0;
    for (Unit u; lexer.next(u);) {
      at_line += static_cast<long>(
          std::count(t_.begin() + begin + last, t_.begin() + begin + u.begin, '\n'));
      last = u.begin;
      const long end_line =
          at_line + static_cast<long>(
                        std::count(t_.begin() + begin + u.begin, t_.begin() + begin + u.end, '\n'));
      if (u.header || line >= end_line) continue;
      if (line < at_line) return;
      // Its key as toml++ reads it: the text in front of the first "=" outside strings.
      const std::string_view text = t_.substr(begin + u.begin, u.end - u.begin);
      std::size_t k = 0;
      while (k < text.size() && text[k] != '=' && text[k] != '\n') {
        k = text[k] == '"' || text[k] == '\'' ? string_end(text, k) : k + 1;
      }
      if (k >= text.size() || text[k] != '=') return;
      std::uint64_t hash = 0;
      try {
        const toml::table doc = toml::parse(std::string(text.substr(0, k)) + "= 0\n");
        if (doc.empty()) return;
        hash = std::hash<std::string_view>()(doc.begin()->first.str());
      } catch (const toml::parse_error&) {
        return;
      }
      std::vector<long> lines;
      for (const KeyAt& key : keys_) {
        if (key.hash == hash && static_cast<long>(key.line) < at_line) lines.push_back(key.line);
      }
      if (lines.empty()) return;
      std::sort(lines.begin(), lines.end());
      lines.push_back(at_line);
      read_together(lines, [&](long l) { return statement_at(l); });
      return;
    }
  }

  // The offsets of the starts of the lines `lines` (sorted, from 1) of the file.
  std::vector<std::size_t> line_starts(const std::vector<long>& lines) const {
    std::vector<std::size_t> out;
    std::size_t at = 0;
    long l = 1;
    for (const long line : lines) {
      for (; l < line && at < t_.size(); ++l) at = std::min(t_.find('\n', at), t_.size()) + 1;
      out.push_back(std::min(at, t_.size()));
    }
    return out;
  }

  // The statement that starts on the line that starts at `at`, with its line end.
  std::string statement_from(std::size_t at) const {
    std::size_t k = at;
    while (k < t_.size() && is_space(t_[k])) ++k;
    std::string s(t_.substr(at, statement_end(t_, k) - at));
    if (s.empty() || s.back() != '\n') s += '\n';
    return s;
  }

  // The statement that starts on line `line` of the file.
  std::string statement_at(long line) const { return statement_from(line_starts({line}).front()); }

  // Keeps `e` when it comes before the error found so far; a clash (`clash`) also at the same
  // place, as toml++ checks a key before it reads the value.
  void note(std::optional<Error> e, bool clash = false) {
    if (e && (!error_ || e->before(*error_) || (clash && !error_->before(*e))))
      error_ = std::move(e);
  }

  std::string_view t_;
  const std::function<void(NgTable&&)>& each_;
  std::size_t piece_;
  long line_ = 1;  // the line of byte line_at_
  std::size_t line_at_ = 0;
  bool in_table_ = false;  // false: the top level
  NgTable table_;
  std::string_view header_;  // the table's header line, without its LF
  std::size_t table_begin_ = 0;
  std::size_t piece_end_ = 0;
  std::uint32_t pieces_ = 0;
  std::vector<KeyAt> keys_;
  std::optional<long> top_area_, top_division_;  // lines of top-level keys of these names
  std::optional<Error> error_;
};

}  // namespace

std::size_t ng_toml_unsafe(std::string_view text, bool& in_string) {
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

NgTomlReading read_toml_tables(std::string_view text, const std::function<void(NgTable&&)>& each,
                               std::size_t piece) {
  PieceReader pieces(text, each, piece);
  if (pieces.fits()) return pieces.read();
  NgTomlReading r;
  try {
    const toml::table doc = toml::parse(text, std::string_view("areas.toml"));
    add_tables(doc, each);
    r.ok = true;
  } catch (const toml::parse_error& e) {
    r.error = std::string(e.description());
    r.error_line = static_cast<long>(e.source().begin.line);
    r.error_column = static_cast<long>(e.source().begin.column);
  }
  return r;
}

}  // namespace areas::ng
