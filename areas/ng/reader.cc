#include <algorithm>
#include <cstdint>
#include <deque>

#include "areas/ng/tables.h"
#include "base/text.h"

// How the reader works: one cursor walks the text line by line (LF, a CR in front of it dropped, a
// NUL ending what the BBS sees of a line, as its C strings do) as the BBS's reader does: a line is
// blank, a comment, a table header or "key = value". Values are read by a small recursive parser
// that may go on into the next lines only where TOML would (the multi-line strings and arrays the
// BBS refuses), so that one refused construct does not make every line after it look wrong. Each
// difference from TOML 1.0 is noted where it is met.
//
// Every step is linear, whatever the file holds: a column is counted from the last one counted,
// a table keeps only the keys the BBS reads, and a key written twice is found when its table
// ends, by sorting the table's keys (20 bytes each while the table is read) rather than by
// looking each one up among all before it.

namespace areas::ng {

namespace {

using Kind = NgProblemKind;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr int kMaxDepth = 200;  // arrays and inline tables nested deeper are read as one token

// The keys that hold paths: an escape in one of them is most likely a Windows path.
bool is_path_key(std::string_view key) {
  return key == "download" || key == "upload" || key == "filelist" || key == "barricade" ||
         key == "display_file";
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

class Reader {
 public:
  Reader(std::string_view text, const std::function<void(NgTable&&)>* each)
      : text_(text), each_(each) {}

  NgReading read() {
    if (text_.size() > kNgMaxFileSize) {
      NgProblem p;
      p.kind = Kind::kTooLarge;
      p.size = text_.size();
      out_.problems.push_back(std::move(p));
      out_.refused = true;
      return std::move(out_);
    }
    // As many tables as lines that may be headers of one, so that the list of tables is never
    // moved while it grows (what is reserved and not used is never touched).
    std::size_t headers = text_.substr(0, 2) == "[[" ? 1 : 0;
    for (std::size_t at = text_.find("\n[["); at != std::string_view::npos;
         at = text_.find("\n[[", at + 1))
      ++headers;
    if (each_ == nullptr) out_.tables.reserve(headers);
    for (std::size_t at = 0; at < text_.size(); at = next_) {
      load(at);
      check_line();
      statement();
    }
    end_table();
    hand_over();
    for (NgTable& t : out_.tables) {
      if (t.last_line == 0) t.last_line = t.line;
    }
    return std::move(out_);
  }

  // The table just read to the caller who takes them one at a time.
  void hand_over() {
    if (each_ == nullptr || out_.tables.empty()) return;
    NgTable& t = out_.tables.back();
    if (t.last_line == 0) t.last_line = t.line;
    (*each_)(std::move(t));
    out_.tables.clear();
  }

 private:
  // A key of the table being read, for finding the keys written twice when the table ends.
  struct KeySeen {
    std::uint32_t offset;  // of the key in the text
    std::uint32_t length;
    std::uint32_t line;        // of its statement, from 1
    std::uint32_t column;      // of the key, in characters from 1
    std::uint32_t problem_at;  // the size of the problem list when its value was read
  };

  // The line that starts at byte `at` of the text becomes the current one.
  void load(std::size_t at) {
    std::size_t lf = text_.find('\n', at);
    const bool last = lf == std::string_view::npos;
    if (last) lf = text_.size();
    std::string_view line = text_.substr(at, lf - at);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t nul = line.find('\0');
    cur_ = line.substr(0, nul);
    length_ = line.size();
    nul_ = nul != std::string_view::npos;
    next_ = lf + 1;
    ++line_no_;
    pos_ = 0;
    column_at_ = 0;
    column_ = 1;
    eq_ = kUnknown;
    brace_ = kUnknown;
  }

  std::string_view cur() const { return cur_; }
  bool eol() const { return pos_ >= cur().size(); }
  char peek() const { return cur()[pos_]; }
  bool starts(std::string_view s) const { return cur().substr(pos_).substr(0, s.size()) == s; }
  void skip_blanks() {
    while (!eol() && base::is_blank(peek())) ++pos_;
  }
  long line_no() const { return line_no_; }
  // The column of byte `at` of the current line, in characters from 1: counted from the column
  // asked for last, so that the columns of all values of a line cost one pass over it.
  long column(std::size_t at) {
    at = std::min(at, cur().size());
    const auto starts_char = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    if (at >= column_at_) {
      column_ += std::count_if(cur().begin() + column_at_, cur().begin() + at, starts_char);
    } else {
      column_ -= std::count_if(cur().begin() + at, cur().begin() + column_at_, starts_char);
    }
    column_at_ = at;
    return column_;
  }

  NgProblem& report(Kind kind, std::size_t at, std::string_view text = {}) {
    if (refuses_file(kind)) out_.refused = true;
    if (out_.problems.size() >= kNgMaxProblems) {
      ++out_.more_problems;
      spare_ = NgProblem();
      return spare_;
    }
    NgProblem p;
    p.kind = kind;
    p.line = line_no();
    p.column = column(at);
    p.text = text;
    out_.problems.push_back(std::move(p));
    return out_.problems.back();
  }

  // What is wrong with the line as a whole: its length, a NUL, bytes that are no UTF-8.
  void check_line() {
    if (length_ > kNgMaxLine) report(Kind::kLongLine, 0).size = length_;
    if (nul_) report(Kind::kNul, cur().size());
    if (const std::size_t bad = ng_utf8_error(cur()); bad != std::string_view::npos)
      report(Kind::kNotUtf8, bad);
  }

  void statement() {
    skip_blanks();
    if (eol() || peek() == '#') return;
    if (peek() == '[') {
      header();
      return;
    }
    const std::size_t start = pos_;
    const std::size_t eq = cur().find('=', pos_);
    if (eq == std::string_view::npos) {
      const bool bom = line_no_ == 1 && starts(kBom);
      report(bom ? Kind::kBomRefused : Kind::kUnreadable, start,
             base::trim_blanks(cur().substr(start)));
      return;
    }
    const std::string_view key = base::trim_blanks(cur().substr(start, eq - start));
    if (line_no_ == 1 && key.substr(0, kBom.size()) == kBom) {
      report(Kind::kBomKey, start, key.substr(kBom.size()));
    } else if (!key.empty() && (key.front() == '"' || key.front() == '\'')) {
      report(Kind::kQuotedKey, start, key);
    } else if (key.find('.') != std::string_view::npos) {
      report(Kind::kDottedKey, start, key);
    } else if (at_top_ && (key == "area" || key == "division")) {
      report(Kind::kAreaKey, start, key);
    }
    KeySeen seen{};
    seen.offset = static_cast<std::uint32_t>(key.data() - text_.data());
    seen.length = static_cast<std::uint32_t>(key.size());
    seen.line = static_cast<std::uint32_t>(line_no_);
    seen.column = static_cast<std::uint32_t>(column(start));
    pos_ = eq + 1;
    skip_blanks();
    const std::string key_text(key);  // the line may be left behind by a value over several
    const NgValue value = parse_value(key_text, 0);
    after_value();
    seen.problem_at = static_cast<std::uint32_t>(out_.problems.size());
    keys_.push_back(seen);
    store(key_text, value);
  }

  // Text after a value or header other than a comment: the BBS passes over it.
  void after_value() {
    skip_blanks();
    if (!eol() && peek() != '#') report(Kind::kJunk, pos_, cur().substr(pos_));
  }

  void header() {
    const bool twice = starts("[[");
    const std::size_t start = pos_;
    const std::size_t open = pos_ + (twice ? 2 : 1);
    const std::size_t close = cur().find(twice ? "]]" : "]", open);
    if (close == std::string_view::npos) {
      report(Kind::kUnreadable, start, base::trim_blanks(cur().substr(start)));
      return;
    }
    const std::string_view name = base::trim_blanks(cur().substr(open, close - open));
    if (!name.empty() && (name.front() == '"' || name.front() == '\''))
      report(Kind::kQuotedKey, open, name);
    pos_ = close + (twice ? 2 : 1);
    after_value();
    end_table();
    hand_over();
    table_ = -1;
    at_top_ = false;
    if (twice && (name == "area" || name == "division")) {
      NgTable t;
      t.kind = name == "area" ? NgTable::Kind::kArea : NgTable::Kind::kDivision;
      t.line = line_no();
      table_ = static_cast<long>(out_.tables.size());
      out_.tables.push_back(std::move(t));
    }
  }

  // Keeps the value of `key` in the table being read: a key the BBS reads once, the last of two
  // winning; any other key in the digest of the others.
  void store(const std::string& key, const NgValue& value) {
    if (table_ < 0) return;
    NgTable& table = out_.tables[static_cast<std::size_t>(table_)];
    table.last_line = line_no();
    if (!ng_known_key(key)) {
      table.others += ng_digest(key, value);
      return;
    }
    table.set(key, value);
  }

  // The end of a table (at the next header and at the end of the file): each key written twice
  // in it is reported where it is written again, among the problems in the place it would have
  // had if it had been found there.
  void end_table() {
    if (keys_.empty()) return;
    const auto key_of = [&](const KeySeen& k) { return text_.substr(k.offset, k.length); };
    std::sort(keys_.begin(), keys_.end(), [&](const KeySeen& a, const KeySeen& b) {
      const int order = key_of(a).compare(key_of(b));
      return order != 0 ? order < 0 : a.offset < b.offset;
    });
    std::vector<std::size_t> twice;  // the second (or later) times a key is written
    for (std::size_t i = 1; i < keys_.size(); ++i) {
      if (key_of(keys_[i]) == key_of(keys_[i - 1])) twice.push_back(i);
    }
    // In file order, each before the problems found after its value was read; no more of them
    // than may be kept.
    std::sort(twice.begin(), twice.end(), [&](std::size_t a, std::size_t b) {
      return keys_[a].problem_at != keys_[b].problem_at ? keys_[a].problem_at < keys_[b].problem_at
                                                        : keys_[a].line < keys_[b].line;
    });
    if (twice.size() > kNgMaxProblems) {
      out_.more_problems += twice.size() - kNgMaxProblems;
      twice.resize(kNgMaxProblems);
    }
    std::vector<std::pair<std::uint32_t, NgProblem>> again;  // with their place in the list
    for (const std::size_t i : twice) {
      NgProblem p;
      p.kind = Kind::kDuplicateKey;
      p.line = keys_[i].line;
      p.column = keys_[i].column;
      p.key = key_of(keys_[i]);
      p.other_line = keys_[i - 1].line;
      again.emplace_back(keys_[i].problem_at, std::move(p));
    }
    keys_.clear();
    if (again.empty()) return;
    std::vector<NgProblem>& list = out_.problems;
    const std::size_t first = again.front().first;
    std::vector<NgProblem> tail;
    tail.reserve(list.size() - first + again.size());
    std::size_t next = 0;
    for (std::size_t i = first; i <= list.size(); ++i) {
      while (next < again.size() && again[next].first == i)
        tail.push_back(std::move(again[next++].second));
      if (i < list.size()) tail.push_back(std::move(list[i]));
    }
    list.resize(first);
    std::move(tail.begin(), tail.end(), std::back_inserter(list));
    if (list.size() > kNgMaxProblems) {
      out_.more_problems += list.size() - kNgMaxProblems;
      list.resize(kNgMaxProblems);
    }
  }

  NgValue parse_value(const std::string& key, int depth) {
    NgValue v;
    v.line = line_no();
    v.column = column(pos_);
    if (eol()) return v;
    if (starts("\"\"\"") || starts("'''")) {
      report(Kind::kMultiLineString, pos_);
      v.kind = NgValue::Kind::kString;
      skip_multi_line_string(cur().substr(pos_, 3), v.text);
    } else if (peek() == '"') {
      basic_string(key, v);
    } else if (peek() == '\'') {
      report(Kind::kLiteralString, pos_);
      v.kind = NgValue::Kind::kString;
      const std::size_t end = cur().find('\'', pos_ + 1);
      v.text = cur().substr(
          pos_ + 1, end == std::string_view::npos ? std::string_view::npos : end - pos_ - 1);
      pos_ = end == std::string_view::npos ? cur().size() : end + 1;
    } else if (peek() == '[' && depth < kMaxDepth) {
      array(key, depth, v);
    } else if (peek() == '{' && depth < kMaxDepth) {
      inline_table(depth);
    } else {
      const std::size_t start = pos_;
      while (!eol() && !base::is_blank(peek()) && peek() != ',' && peek() != ']' && peek() != '}' &&
             peek() != '#')
        ++pos_;
      v.text = cur().substr(start, pos_ - start);
    }
    return v;
  }

  void basic_string(const std::string& key, NgValue& v) {
    v.kind = NgValue::Kind::kString;
    const std::size_t start = pos_++;
    bool ended_by_nul = false;  // after a \x00: the BBS's C string ends there
    bool escaped_quote = false;
    bool closed = false;
    std::size_t path_escape = std::string_view::npos;  // the first escape other than \" and \\ .
    Kind escape_kind{};
    std::size_t escape_at = std::string_view::npos;  // the first escape TOML reads otherwise
    std::size_t escape_length = 0;
    std::size_t control_at = std::string_view::npos;
    const auto note = [&](Kind kind, std::size_t at, std::size_t length) {
      if (escape_at != std::string_view::npos) return;
      escape_kind = kind;
      escape_at = at;
      escape_length = length;
    };
    std::string text;
    while (!eol()) {
      const char c = peek();
      if (c == '"') {
        ++pos_;
        closed = true;
        break;
      }
      if (c != '\\') {
        if (base::is_control(c) && c != '\t' && control_at == std::string_view::npos)
          control_at = pos_;
        if (!ended_by_nul) text.push_back(c);
        ++pos_;
        continue;
      }
      const std::size_t at = pos_;
      if (pos_ + 1 >= cur().size()) {  // a backslash at the line end: dropped
        ++pos_;
        continue;
      }
      const char e = cur()[pos_ + 1];
      pos_ += 2;
      char out = e;
      switch (e) {
        case '"':
          escaped_quote = true;
          break;
        case '\\':
          break;
        case 'b':
          out = '\b';
          break;
        case 't':
          out = '\t';
          break;
        case 'n':
          out = '\n';
          break;
        case 'f':
          out = '\f';
          break;
        case 'r':
          out = '\r';
          break;
        case 'a':
          out = '\a';
          note(Kind::kForkEscape, at, 2);
          break;
        case 'x':
          if (pos_ + 2 <= cur().size() && is_hex(cur()[pos_]) && is_hex(cur()[pos_ + 1])) {
            out = static_cast<char>(hex_value(cur()[pos_]) * 16 + hex_value(cur()[pos_ + 1]));
            pos_ += 2;
            note(Kind::kForkEscape, at, 4);
            if (out == '\0') ended_by_nul = true;
          } else {
            note(Kind::kUnknownEscape, at, 2);
          }
          break;
        case 'u':
        case 'U':
          note(Kind::kUnicodeEscape, at, e == 'u' ? 6 : 10);
          break;
        default:
          note(Kind::kUnknownEscape, at, 2);
          break;
      }
      if (e != '"' && e != '\\' && path_escape == std::string_view::npos) path_escape = at;
      if (!ended_by_nul) text.push_back(out);
    }
    v.text = std::move(text);
    // In a path, one problem for the whole value with what the BBS makes of it: the sysop meant
    // backslashes, not escapes.
    if (is_path_key(key) && path_escape != std::string_view::npos) {
      NgProblem& p = report(Kind::kWindowsPath, start, cur().substr(start, pos_ - start));
      p.key = key;
      p.detail = v.text;
    } else if (escape_at != std::string_view::npos) {
      NgProblem& p = report(escape_kind, escape_at, cur().substr(escape_at, escape_length));
      p.key = key;
    }
    if (control_at != std::string_view::npos)
      report(Kind::kControlChar, control_at, cur().substr(control_at, 1)).key = key;
    if (!closed) {
      NgProblem& p = report(Kind::kUnterminated, start, cur().substr(start));
      p.key = key;
      p.detail = v.text;
      p.size = escaped_quote ? 1 : 0;  // an escaped quote took the closing one's place
    }
  }

  // A multi-line string opened by `quotes` at the cursor: passed over up to its closing quotes.
  void skip_multi_line_string(std::string_view quotes, std::string& text) {
    const std::string q(quotes);
    pos_ += 3;
    for (;;) {
      const std::size_t end = cur().find(q, pos_);
      if (end != std::string_view::npos) {
        text += cur().substr(pos_, end - pos_);
        pos_ = end + 3;
        while (!eol() && peek() == q[0]) ++pos_;  // up to two quotes of the content
        return;
      }
      text += cur().substr(pos_);
      if (!next_line()) return;
      text += '\n';
    }
  }

  // The cursor to the start of the next line, checked as a line of its own.
  bool next_line() {
    if (next_ >= text_.size()) {
      pos_ = cur().size();
      return false;
    }
    load(next_);
    check_line();
    return true;
  }

  void array(const std::string& key, int depth, NgValue& v) {
    v.kind = NgValue::Kind::kArray;
    const std::size_t start = pos_++;
    const long start_line = line_no();
    bool multi = false;
    for (;;) {
      skip_blanks();
      if (eol() || peek() == '#') {
        if (!multi) {
          multi = true;
          NgProblem p;
          p.kind = Kind::kMultiLineArray;
          p.line = start_line;
          p.column = column(start);
          p.key = key;
          if (out_.problems.size() < kNgMaxProblems) {
            out_.problems.push_back(std::move(p));
          } else {
            ++out_.more_problems;
          }
          out_.refused = true;
        }
        if (!next_line()) return;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return;
      }
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      const std::size_t before = pos_;
      const long before_line = line_no_;
      v.items.push_back(parse_value(key, depth + 1));
      if (pos_ == before && line_no_ == before_line) ++pos_;  // a "}" where a value should be
    }
  }

  // An inline table: read as TOML reads it (on one line), for where it ends; its keys are none of
  // the BBS's.
  void inline_table(int depth) {
    ++pos_;
    for (;;) {
      skip_blanks();
      if (eol()) return;
      if (peek() == '}') {
        ++pos_;
        return;
      }
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      const std::size_t eq = next_of('=', eq_);
      const std::size_t brace = next_of('}', brace_);
      if (eq == std::string_view::npos || (brace != std::string_view::npos && brace < eq)) {
        pos_ = brace == std::string_view::npos ? cur().size() : brace;
        continue;
      }
      pos_ = eq + 1;
      skip_blanks();
      const std::size_t before = pos_;
      parse_value(std::string(), depth + 1);
      if (pos_ == before && !eol()) ++pos_;
    }
  }

  // The first `c` of the current line at or after the cursor, kept in `cache` (a position behind
  // the cursor is looked for again): an inline table of many keys reads its line once.
  std::size_t next_of(char c, std::size_t& cache) const {
    if (cache == kUnknown || (cache != std::string_view::npos && cache < pos_))
      cache = cur().find(c, pos_);
    return cache;
  }

  static constexpr std::size_t kUnknown = std::string_view::npos - 1;

  std::string_view text_;
  const std::function<void(NgTable&&)>* each_;
  std::string_view cur_;    // what the BBS sees of the current line
  std::size_t length_ = 0;  // the whole line's length, without its line end
  bool nul_ = false;        // the line holds a NUL
  std::size_t next_ = 0;    // where the next line starts
  long line_no_ = 0;        // of the current line, from 1
  std::size_t pos_ = 0;
  std::size_t column_at_ = 0;  // the byte whose column was asked for last, and that column
  long column_ = 1;
  std::size_t eq_ = kUnknown;  // in an inline table: the next "=" and "}" of the line
  std::size_t brace_ = kUnknown;
  NgReading out_;
  NgProblem spare_;           // what report() fills in for a problem past the most kept
  long table_ = -1;           // the [[area]] or [[division]] being read (index), or -1
  bool at_top_ = true;        // no table header read yet
  std::deque<KeySeen> keys_;  // the keys of the table being read
};

}  // namespace

NgReading read_ng_tables(std::string_view text) { return Reader(text, nullptr).read(); }

NgReading read_ng_tables(std::string_view text, const std::function<void(NgTable&&)>& each) {
  return Reader(text, &each).read();
}

}  // namespace areas::ng
