#include "fuzz/fuzz_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "areas/ctl/area_statements.h"
#include "areas/ctl/block_writer.h"
#include "areas/ctl/control_file.h"
#include "areas/ctl/control_listing.h"
#include "areas/ctl/division_insert.h"
#include "areas/ctl/test/insert_blocks.h"
#include "areas/model/new_area.h"
#include "base/cp437.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/site.h"
#include "base/line_reader.h"
#include "base/line_writer.h"
#include "base/path.h"
#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "shell/listing_screen.h"
#include "shell/program_end.h"
#include "shell/run.h"
#include "shell/screen_layout.h"
#include "shell/settings_screen.h"

// How this file works: every check writes its input into a file of the current directory, lets
// the program's code work on it, and compares the result with a model built here from the
// reading rules alone. The models are deliberately naive (whole strings, find and substr) so
// that they share no trick with the buffered reader they judge.

namespace fuzz {

std::string show(std::string_view s, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  if (s.size() > limit) out += "...";
  return "\"" + out + "\"";
}

namespace {

constexpr std::size_t kMax = 255;

// `s` as names are shown: every byte below 0x20 and 0x7F as "\x" and two lower-case hex digits.
std::string model_escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Where two byte strings first differ, for a failure message.
std::string first_difference(std::string_view what, std::string_view got, std::string_view want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  const std::size_t from = i > 20 ? i - 20 : 0;
  return std::string(what) + " differs at byte " + std::to_string(i) + " (sizes " +
         std::to_string(got.size()) + " and " + std::to_string(want.size()) + "): got " +
         show(got.substr(std::min(from, got.size())), 60) + ", want " +
         show(want.substr(std::min(from, want.size())), 60);
}

std::string model_upstr(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    if (c == 0x84) ch = static_cast<char>(0x8E);
    if (c == 0x94) ch = static_cast<char>(0x99);
    if (c == 0x81) ch = static_cast<char>(0x9A);
  }
  return out;
}

std::string cut(std::string_view s) { return std::string(s.substr(0, std::min(s.size(), kMax))); }

// The text of a file as the reading rules see it: nothing after the first 0x1A; the line-end style
// that of the file's last line end (model_lf); lines end at the style's line-end byte, and in CR
// style an LF right behind the CR belongs to the line end. Lines are kept whole here.
struct ModelText {
  bool lf = true;
  std::vector<std::string> lines;
};

// True for an LF file: its last CR or LF in front of the first 0x1A among its last 128 bytes is an
// LF with no CR before it, or it has none (an empty file too: it is read and written as a new
// file). A last line end that is a CR, or a CR LF, makes a CR LF file; a 0x1A further back does
// not count.
bool model_lf(std::string_view data) {
  const std::size_t from = data.size() > 128 ? data.size() - 128 : 0;
  const std::string_view seen = data.substr(0, std::min(data.find('\x1A', from), data.size()));
  const std::size_t last = seen.find_last_of("\r\n");
  if (last == std::string_view::npos) return true;
  return seen[last] == '\n' && (last == 0 || seen[last - 1] != '\r');
}

ModelText model_text(std::string_view data) {
  ModelText m;
  const std::string_view text = data.substr(0, std::min(data.find('\x1A'), data.size()));
  m.lf = model_lf(data);
  const char end = m.lf ? '\n' : '\r';
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t stop = text.find(end, pos);
    if (stop == std::string_view::npos) {
      m.lines.emplace_back(text.substr(pos));
      break;
    }
    m.lines.emplace_back(text.substr(pos, stop - pos));
    pos = stop + 1;
    if (!m.lf && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return m;
}

std::string eol(bool lf) { return lf ? "\n" : "\r\n"; }

void remove_file(const char* name) { ::unlink(name); }

// The names in the current directory, "." and ".." left out.
std::set<std::string> directory_names() {
  std::set<std::string> names;
  if (DIR* d = ::opendir(".")) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

std::string outcome_text(const shell::Outcome& out) {
  return "exit code " + std::to_string(out.exit_code) + ", " + show(out.error_line);
}

// ---- line reader ----------------------------------------------------------------------------

// `piece` is the size asked for when the file is read a second time in pieces.
std::string check_reading(std::string_view data, std::size_t piece) {
  const ModelText m = model_text(data);
  base::write_file_bytes("lines.txt", data);

  base::LineReader whole = base::LineReader::open("lines.txt");
  if ((whole.line_end() == base::LineEnd::kLf) != m.lf)
    return std::string("line-end style is ") + (m.lf ? "CR LF, want LF" : "LF, want CR LF");
  std::size_t i = 0;
  while (!whole.eof()) {
    if (i >= m.lines.size())
      return "more lines than the file holds (" + std::to_string(i + 1) + ")";
    const std::string line = whole.read_line();
    if (line.size() > kMax) return "line " + std::to_string(i + 1) + " longer than 255";
    if (line != cut(m.lines[i]))
      return "line " + std::to_string(i + 1) + " is " + show(line) + ", want " +
             show(cut(m.lines[i]));
    ++i;
  }
  if (i != m.lines.size())
    return "end of file after " + std::to_string(i) + " lines, want " +
           std::to_string(m.lines.size());
  for (int extra = 0; extra < 2; ++extra) {
    if (!whole.read_line().empty()) return "a read after the end gave text";
    if (!whole.eof()) return "end of file no longer true after reading past it";
  }
  whole.close();

  // Reading in pieces gives back every line whole, however long.
  base::LineReader pieces = base::LineReader::open("lines.txt");
  std::size_t calls = 0;
  for (i = 0; !pieces.eof(); ++i) {
    if (i >= m.lines.size()) return "pieces: more lines than the file holds";
    std::string line;
    for (;;) {
      if (++calls > data.size() + m.lines.size() + 2) return "pieces: reading does not end";
      const std::size_t before = line.size();
      const bool done = pieces.read_piece(line, piece);
      if (line.size() - before > piece) return "pieces: a piece longer than asked for";
      if (done) break;
      if (line.size() == before) return "pieces: an unfinished piece without a character";
    }
    if (line != m.lines[i])
      return "pieces: line " + std::to_string(i + 1) + " is " + show(line) + ", want " +
             show(m.lines[i]);
  }
  if (i != m.lines.size()) return "pieces: end of file too early";
  pieces.close();
  return "";
}

std::string check_appending(std::string_view data) {
  base::write_file_bytes("append.txt", data);
  const std::size_t from = data.size() > 128 ? data.size() - 128 : 0;
  const std::size_t mark = data.find('\x1A', from);
  const std::string_view kept = mark == std::string_view::npos ? data : data.substr(0, mark);
  const bool lf = model_lf(data);  // the style of the whole file's tail, as reading sees it
  const bool mid_line = !kept.empty() && kept.back() != '\r' && kept.back() != '\n';

  // The plan of an append: where the lines go, and their bytes (a last line without its line end
  // gets one first).
  const base::fs::UniqueFd fd(::open("append.txt", O_RDONLY | O_CLOEXEC));
  const base::AppendPlan plan = base::plan_append(fd.get(), "append.txt", {"X"});
  if (plan.from != static_cast<long long>(kept.size()))
    return "appending: the lines go at " + std::to_string(plan.from) + ", want " +
           std::to_string(kept.size());
  const std::string want = std::string(kept) + (mid_line ? eol(lf) : "") + "X" + eol(lf);
  const std::string got = std::string(kept) + plan.data;
  if (got != want) return first_difference("appending: the file", got, want);
  return "";
}

// ---- listing -------------------------------------------------------------------------------

// The shown name when `line` is an area header line, by the four patterns in their order.
std::optional<std::string> model_area_name(const std::string& line) {
  const std::string u = model_upstr(line);
  if (u.size() >= 8 && u.compare(0, 8, "FILEAREA") == 0)
    return line.size() > 9 ? line.substr(9) : "";
  if (u.size() >= 9 && u.compare(1, 8, "FILEAREA") == 0)
    return line.substr(0, 1) + (line.size() > 10 ? line.substr(10) : "");
  if (u.size() >= 4 && u.compare(0, 4, "AREA") == 0) return line.size() > 5 ? line.substr(5) : "";
  if (u.size() >= 5 && u.compare(1, 4, "AREA") == 0)
    return line.substr(0, 1) + (line.size() > 6 ? line.substr(6) : "");
  return std::nullopt;
}

// ---- control file ----------------------------------------------------------------------------

const char* kind_name(areas::ctl::ProblemKind kind) {
  using K = areas::ctl::ProblemKind;
  switch (kind) {
    case K::kCrLf:
      return "CR LF";
    case K::kEofMark:
      return "0x1A";
    case K::kTooLong:
      return "too long";
    case K::kNoName:
      return "no name";
    case K::kNameDot:
      return "name with dot";
    case K::kNameCut:
      return "name with % or ;";
    case K::kNameWords:
      return "name of several words";
    case K::kCut:
      return "line cut at % or ;";
    case K::kUnknownTop:
      return "unknown outside";
    case K::kUnknownInBlock:
      return "unknown inside";
    case K::kOpenBlock:
      return "open block";
    case K::kOpenDivision:
      return "open division";
    case K::kStrayEnd:
      return "stray End";
    case K::kStrayDivisionEnd:
      return "stray FileDivisionEnd";
    case K::kNoDownload:
      return "no Download";
    case K::kDuplicate:
      return "duplicate";
    case K::kMissingArgument:
      return "missing argument";
    case K::kUnknownOption:
      return "unknown option";
    case K::kUnknownType:
      return "unknown type";
  }
  return "?";
}

// An area or a problem as one line of text with all its fields: the reader's reports and the
// model's are compared as such lines, and a difference shows itself.
std::string area_text(const areas::ctl::AreaEntry& a) {
  return "line " + std::to_string(a.line) + ": area " + show(a.full_name) + " named " +
         show(a.name);
}

std::string problem_text(const areas::ctl::Problem& p) {
  return "line " + std::to_string(p.line) + ": " + kind_name(p.kind) + " text " + show(p.text) +
         " detail " + show(p.detail) + " other line " + std::to_string(p.other_line) + " length " +
         std::to_string(p.length) + (p.division ? " (division)" : "") + (p.max2 ? " (2.xx)" : "") +
         (p.in_block ? " (in a block)" : "");
}

// The first word of `s` (words are separated by blanks and tabs) and everything behind it.
std::pair<std::string, std::string> model_word(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return {"", ""};
  std::size_t to = s.find_first_of(" \t", from);
  if (to == std::string::npos) to = s.size();
  return {s.substr(from, to - from), s.substr(to)};
}

std::string model_trim(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

bool ascii_punctuation(char c) {
  return std::string_view("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").find(c) != std::string_view::npos;
}

// A control file cut at LF: each physical line as it stands in the file, and whether an LF
// ended it (a last line without one counts too).
struct ModelLine {
  std::string text;
  bool lf = false;
};

std::vector<ModelLine> model_physical_lines(std::string_view file) {
  std::vector<ModelLine> lines;
  std::size_t pos = 0;
  while (pos < file.size()) {
    const std::size_t lf = file.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.push_back({std::string(file.substr(pos)), false});
      break;
    }
    lines.push_back({std::string(file.substr(pos, lf - pos)), true});
    pos = lf + 1;
  }
  return lines;
}

// The line as the compiler reads it: without the CR of a CR LF line end.
std::string model_content(const ModelLine& l) {
  if (l.lf && !l.text.empty() && l.text.back() == '\r') return l.text.substr(0, l.text.size() - 1);
  return l.text;
}

// The words of `s`, parted by blanks and tabs.
std::vector<std::string> model_words(const std::string& s) {
  std::vector<std::string> words;
  for (auto [word, rest] = model_word(s); !word.empty(); std::tie(word, rest) = model_word(rest))
    words.push_back(word);
  return words;
}

// The compiler's demands on the arguments of the statement `word` (upper case; `keyword` as
// written), `rest` being the cut line behind it: each fault as kind, text and detail.
void model_arguments(const std::string& word, const std::string& keyword, const std::string& rest,
                     const std::function<void(areas::ctl::ProblemKind, const std::string&,
                                              const std::string&)>& fault) {
  using K = areas::ctl::ProblemKind;
  static const std::set<std::string> types = {
      "SLOW",     "STAGED",   "NONEW",    "CD",        "HIDDEN", "DATEAUTO", "DATEMANUAL",
      "DATELIST", "FREETIME", "FREESIZE", "FREEBYTES", "FREE",   "NOINDEX"};
  const std::vector<std::string> words = model_words(rest);
  if (word == "TYPE") {
    for (const std::string& w : words)
      if (types.count(model_upstr(w)) == 0) fault(K::kUnknownType, w, "");
    return;
  }
  std::vector<std::string> names;
  if (word == "OVERRIDE") names = {"<menu>", "<option>", "<acs>"};
  if (word == "BARRICADE") names = {"<menu>", "<file>"};
  if (word == "MENUNAME") names = {"<menu>", "<name>"};
  if (word == "OVERRIDE" && words.size() >= 2) {
    // The option list is Maximus's data, taken from the code; what is done with it is modelled.
    const std::string option = model_upstr(words[1]);
    bool known = false;
    std::string likely;
    for (const std::string_view o : areas::ctl::menu_options()) {
      const std::string upper = model_upstr(o);
      known = known || upper == option;
      if (likely.empty() && upper.size() > option.size() &&
          upper.substr(upper.size() - option.size() - 1) == "_" + option)
        likely = o;
    }
    if (!known) fault(K::kUnknownOption, words[1], likely);
  }
  if (words.size() < names.size()) fault(K::kMissingArgument, keyword, names[words.size()]);
}

// What the compiler's rules say about `file`, in the order a reader going through it once
// reports it: each area at its opening line, each problem as it becomes known.
std::vector<std::string> model_control(std::string_view file, std::optional<config::Syntax> start,
                                       bool duplicates) {
  using K = areas::ctl::ProblemKind;
  std::vector<std::string> events;
  int version = start == config::Syntax::kMax2 ? 2 : start == config::Syntax::kMax3 ? 3 : 0;
  bool open = false;
  long block_line = 0;
  std::string block_name;
  bool download = false;
  std::vector<std::pair<long, std::string>> divisions;
  std::map<std::string, long> seen;
  bool crlf_seen = false;
  bool mark_seen = false;
  long n = 0;

  const auto report = [&](K kind, long line, const std::string& text = "",
                          const std::string& detail = "", long other = 0, std::size_t length = 0,
                          bool division = false, bool in_block = false) {
    areas::ctl::Problem p;
    p.in_block = in_block;
    p.kind = kind;
    p.line = line;
    p.text = text;
    p.detail = detail;
    p.other_line = other;
    p.length = length;
    p.division = division;
    p.max2 = version == 2;
    events.push_back(problem_text(p));
  };
  const auto prefix = [&] {
    std::string s;
    for (const auto& d : divisions) s += d.second + ".";
    return s;
  };
  const auto check_name = [&](const std::string& rest, bool division) {
    const auto [name, after] = model_word(rest);
    if (name.empty()) {
      report(K::kNoName, n,
             division       ? "FileDivisionBegin"
             : version == 2 ? "Area"
                            : "FileArea",
             "", 0, 0, division);
      return;
    }
    if (name.find('.') != std::string::npos) report(K::kNameDot, n, name, prefix(), 0, 0, division);
    if (name.find_first_of("%;") != std::string::npos)
      report(K::kNameCut, n, name, "", 0, 0, division);
    if (!division && !model_trim(after).empty()) report(K::kNameWords, n, model_trim(rest), name);
  };
  const auto open_block = [&](const std::string& rest) {
    check_name(rest, false);
    const std::string name = model_word(rest).first;
    open = true;
    block_line = n;
    block_name = name;
    download = false;
    if (name.empty()) return;
    const std::string full = prefix() + name;
    if (duplicates) {
      const auto at = seen.find(model_upstr(full));
      if (at != seen.end()) {
        report(K::kDuplicate, n, full, "", at->second);
      } else {
        seen[model_upstr(full)] = n;
      }
    }
    areas::ctl::AreaEntry a;
    a.full_name = full;
    a.name = name;
    a.line = n;
    events.push_back(area_text(a));
  };

  static const std::set<std::string> statements = {
      "ACS",       "DOWNLOAD", "UPLOAD",   "FILELIST", "DESC", "DESCRIPTION",
      "BARRICADE", "TYPE",     "MENUNAME", "OVERRIDE", "APP",  "APPLICATION"};
  for (const ModelLine& physical : model_physical_lines(file)) {
    ++n;
    std::string line = model_content(physical);
    if (line.size() != physical.text.size() && !crlf_seen) {
      crlf_seen = true;
      report(K::kCrLf, n);
    }
    if (!mark_seen && line.find('\x1A') != std::string::npos) {
      mark_seen = true;
      report(K::kEofMark, n);
    }
    const std::size_t limit = open ? 119 : 254;
    if (line.size() > limit) {
      report(K::kTooLong, n, "", "", 0, line.size(), false, open);
      line = line.substr(0, limit);
    }
    // Blanks and digits alone: an empty line. Punctuation first: a comment. A 0x1A first is the
    // end-of-file mark, which stands for its whole line: reported once above, nothing more.
    const std::size_t first = line.find_first_not_of(" \t0123456789");
    if (first == std::string::npos || ascii_punctuation(line[first]) || line[first] == '\x1A')
      continue;

    if (open) {
      const std::size_t cut_at = line.find_first_of("%;");
      const std::string kept = line.substr(0, cut_at);
      const auto [keyword, rest] = model_word(kept);
      const std::string word = model_upstr(keyword);
      if (cut_at != std::string::npos) report(K::kCut, n, keyword);
      if (word == "END") {
        if (version == 3 && !download && !block_name.empty())
          report(K::kNoDownload, block_line, block_name);
        open = false;
      } else if (version == 2) {
        if (word == "AREA") {
          report(K::kOpenBlock, block_line, block_name);
          open_block(rest);
        }
      } else if (statements.count(word) == 0) {
        report(K::kUnknownInBlock, n, keyword, "", block_line);
      } else {
        if (word == "DOWNLOAD") download = true;
        model_arguments(word, keyword, rest,
                        [&](K kind, const std::string& text, const std::string& detail) {
                          report(kind, n, text, detail);
                        });
      }
      continue;
    }

    const auto [keyword, rest] = model_word(line);
    const std::string word = model_upstr(keyword);
    if (version == 0) version = word == "AREA" ? 2 : 3;
    if (word == (version == 3 ? "FILEAREA" : "AREA")) {
      open_block(rest);
    } else if (word == "END") {
      report(K::kStrayEnd, n, model_trim(line));
    } else if (version == 2) {
      // nothing else counts in a 2.xx file
    } else if (word == "FILEDIVISIONBEGIN") {
      check_name(rest, true);
      divisions.emplace_back(n, model_word(rest).first);
    } else if (word == "FILEDIVISIONEND") {
      if (divisions.empty()) {
        report(K::kStrayDivisionEnd, n);
      } else {
        divisions.pop_back();
      }
    } else {
      report(K::kUnknownTop, n, keyword);
    }
  }
  if (open) report(K::kOpenBlock, block_line, block_name);
  for (const auto& d : divisions) report(K::kOpenDivision, d.first, d.second);
  return events;
}

// Where two lists of reports first differ, for a failure message.
std::string first_report_difference(std::string_view what, const std::vector<std::string>& got,
                                    const std::vector<std::string>& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return std::string(what) + ": report " + std::to_string(i + 1) + " is " +
         (i < got.size() ? got[i] : "missing") + ", want " + (i < want.size() ? want[i] : "none");
}

// ---- configuration keys --------------------------------------------------------------------

// The text lines of `data`, each cut at 255 characters, that reach the reader's caller when runs
// of `comment` lines are passed over: a comment line drops out, unless it is the 51st line read
// in one go (the count starts again behind each line handed back) or the file's last line.
std::vector<std::string> model_handed_lines(std::string_view data, char comment) {
  std::vector<std::string> lines;
  for (const std::string& l : model_text(data).lines) lines.push_back(cut(l));
  std::vector<std::string> handed;
  std::size_t i = 0;
  while (i < lines.size()) {
    for (int run = 1;; ++run) {
      const std::string& line = lines[i++];
      if (line.empty() || line[0] != comment || i == lines.size() || run == 51) {
        handed.push_back(line);
        break;
      }
    }
  }
  return handed;
}

// The settings that the key rules make of the configuration `data`, worked out from its text
// lines alone. check_fctl starts false, every other field as a fresh Settings has it.
config::Settings model_settings(std::string_view data) {
  // The lines that reach the key tests: ";" comments passed over.
  const std::vector<std::string> handed = model_handed_lines(data, ';');

  config::Settings s;
  s.check_fctl = false;
  const std::string keys[] = {"NAME",          "BBSPATH",     "LOGFILE",     "ACS",
                              "VERSION",       "UPLOAD_PATH", "ASK_UL_PATH", "ASK_FL_PATH",
                              "FILEBASE_PATH", "ADD_FB_PATH", "CHECK_FCTL",  "ASK_ACS",
                              "FD-SUPPORT",    "OUTPUT_FILE", "PAUSES",      "NG_SYS_PATH"};
  for (std::string line : handed) {
    // Every test in turn, each on what the tests before it left of the line.
    for (const std::string& key : keys) {
      if (model_upstr(line.substr(0, key.size())) != key) continue;
      line = line.size() > key.size() + 1 ? line.substr(key.size() + 1) : "";
      const std::string& value = line;
      const bool yes = model_upstr(value) == "YES";
      if (key == "NAME") s.name = value;
      if (key == "BBSPATH") s.bbspath = value;
      if (key == "LOGFILE") s.logfile = value;
      if (key == "ACS") s.acs = value.empty() ? "disgrace" : value;
      if (key == "VERSION") {
        const std::string v = model_upstr(value);
        s.syntax.reset();
        s.version_unknown = v != "2" && v != "3" && v != "NG";
        if (v == "2") s.syntax = config::Syntax::kMax2;
        if (v == "3") s.syntax = config::Syntax::kMax3;
        if (v == "NG") s.syntax = config::Syntax::kNg;
      }
      if (key == "NG_SYS_PATH") s.ng_sys_path = value;
      if (key == "UPLOAD_PATH") s.upload_path = value;
      if (key == "ASK_UL_PATH") s.ask_ul_path = yes;
      if (key == "ASK_FL_PATH") s.ask_fl_path = yes;
      if (key == "FILEBASE_PATH") s.filebase_path = value;
      if (key == "ADD_FB_PATH") s.add_fb_path = yes;
      if (key == "CHECK_FCTL") s.check_fctl = yes;
      if (key == "ASK_ACS") s.ask_acs = yes;
      if (key == "FD-SUPPORT") s.fd_support = yes;
      if (key == "PAUSES") s.pauses = yes;
      if (key == "OUTPUT_FILE" && s.output_file_count < 10) {
        config::OutputFile& entry = s.output_file[static_cast<std::size_t>(s.output_file_count)];
        entry.index = model_upstr(value.substr(0, 1));
        entry.file = value.size() > 2 ? value.substr(2) : "";
        ++s.output_file_count;
        if (s.output_file_count == 2) s.several_output_files = true;
      }
    }
  }
  return s;
}

// The first field in which two settings differ, or "".
std::string settings_difference(const config::Settings& got, const config::Settings& want) {
  const auto text = [](const std::string& field, const std::string& g, const std::string& w) {
    return g == w ? std::string() : field + " is " + show(g) + ", want " + show(w);
  };
  const auto flag = [](const std::string& field, bool g, bool w) {
    return g == w ? std::string()
                  : field + " is " + (g ? "true" : "false") + ", want " + (w ? "true" : "false");
  };
  std::vector<std::string> found = {
      text("name", got.name, want.name),
      text("bbspath", got.bbspath, want.bbspath),
      text("logfile", got.logfile, want.logfile),
      text("acs", got.acs, want.acs),
      text("version_label", got.version_label(), want.version_label()),
      text("ng_sys_path", got.ng_sys_path, want.ng_sys_path),
      text("upload_path", got.upload_path, want.upload_path),
      flag("ask_ul_path", got.ask_ul_path, want.ask_ul_path),
      flag("ask_fl_path", got.ask_fl_path, want.ask_fl_path),
      text("filebase_path", got.filebase_path, want.filebase_path),
      flag("add_fb_path", got.add_fb_path, want.add_fb_path),
      flag("check_fctl", got.check_fctl, want.check_fctl),
      flag("ask_acs", got.ask_acs, want.ask_acs),
      flag("fd_support", got.fd_support, want.fd_support),
      flag("pauses", got.pauses, want.pauses),
  };
  for (std::size_t i = 0; i < want.output_file.size(); ++i) {
    const std::string entry = "output_file[" + std::to_string(i) + "]";
    found.push_back(text(entry + ".index", got.output_file[i].index, want.output_file[i].index));
    found.push_back(text(entry + ".file", got.output_file[i].file, want.output_file[i].file));
  }
  if (got.output_file_count != want.output_file_count)
    found.push_back("output_file_count is " + std::to_string(got.output_file_count) + ", want " +
                    std::to_string(want.output_file_count));
  found.push_back(
      flag("several_output_files", got.several_output_files, want.several_output_files));
  for (const std::string& f : found)
    if (!f.empty()) return f;
  return "";
}

// Every key line of the file read into fresh settings, without validation: the settings are
// exactly the model's, field for field.
std::string check_key_lines(std::string_view data) {
  base::write_file_bytes("keys.cfg", data);
  config::Settings got;
  got.check_fctl = false;
  base::LineReader file = base::LineReader::open("keys.cfg");
  config::read_keys(file, got);
  file.close();
  remove_file("keys.cfg");
  const std::string broken = settings_difference(got, model_settings(data));
  return broken.empty() ? "" : "read_keys: " + broken;
}

// ---- insertion -----------------------------------------------------------------------------

// A division line as Maximus reads it: within its first 254 characters (a CR at its end aside),
// the first word FILEDIVISIONBEGIN and the next word the division's name, both without case.
bool model_opens_division(std::string line, const std::string& division) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line = line.substr(0, 254);
  std::vector<std::string> words;
  std::string word;
  for (const char c : line + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (words.size() == 2) break;
    } else {
      word += c;
    }
  }
  return words.size() == 2 && model_upstr(words[0]) == "FILEDIVISIONBEGIN" &&
         model_upstr(words[1]) == model_upstr(division);
}

}  // namespace

std::string check_line_reader(std::string_view data) {
  std::string broken = check_reading(data, 1 + data.size() % 7);
  if (broken.empty() && !data.empty()) {
    // The reader refills a 64 KiB buffer: put the input across that boundary too, behind a long
    // first line that ends somewhere in the last 64 bytes of the first buffer.
    const std::size_t lead = 65536 - 1 - static_cast<unsigned char>(data[0]) % 64;
    // Pieces of a few hundred characters: each piece costs a scan of the buffer.
    broken = check_reading(std::string(lead, 'x') + std::string(data), 200 + data.size() % 64);
    if (!broken.empty()) broken = "behind a long first line: " + broken;
  }
  if (broken.empty()) broken = check_appending(data);
  remove_file("lines.txt");
  remove_file("append.txt");
  return broken;
}

std::string check_config_reader(std::string_view data) {
  if (std::string broken = check_key_lines(data); !broken.empty()) return broken;

  base::write_file_bytes("tavr.cfg", data);
  // The editor presets CHECK_FCTL, the check run does not; each has its own rows.
  const bool check_run = data.size() % 2 == 1;
  config::Settings preset;
  preset.check_fctl = !check_run;
  const config::SettingsResult result = config::read_settings("tavr.cfg", preset, false);
  // The same reading as a run draws it: accepted settings return, a refusal ends at the stop
  // screen.
  base::term::ScriptedTerminal term;
  base::term::Console con(term);
  const shell::SettingsRows rows = check_run ? shell::SettingsRows{shell::kCheckMessageRow, false}
                                             : shell::SettingsRows{shell::kStatusRow, true};
  bool returned = false;
  std::optional<shell::StopRequest> stop;
  const shell::Outcome out = shell::run_to_end(con, [&] {
    try {
      shell::load_settings(con, "tavr.cfg", preset, false, rows);
    } catch (const shell::StopRequest& request) {
      stop = request;
      throw;
    }
    returned = true;
  });
  // The first control file may be the configuration itself.
  const bool control_exists = !result.refusal && base::file_exists(result.settings.control_file(1));
  remove_file("tavr.cfg");
  // A refusal ends with 66 for the missing control file, 78 for any other; settings returned end
  // nothing.
  const int want_exit = !result.refusal ? 0 : result.refusal->code == "011" ? 66 : 78;
  if (out.exit_code != want_exit || !out.error_line.empty())
    return "the reader ended with " + outcome_text(out);
  if (returned != !result.refusal) return "the run and the reader disagree about the refusal";

  if (returned) {
    const config::Settings& s = result.settings;
    for (const std::string* text : {&s.name, &s.bbspath, &s.logfile, &s.acs, &s.ng_sys_path,
                                    &s.upload_path, &s.filebase_path})
      if (text->size() > kMax) return "a setting longer than 255: " + show(*text);
    if (s.name.empty()) return "settings returned without a name";
    if (s.filebase_path.empty()) return "settings returned without a file-base path";
    if (s.output_file[0].index.size() != 1 || s.output_file[0].file.empty())
      return "settings returned without a first output file";
    if (!control_exists) return "settings returned with a missing control file";
    const std::string label = s.version_label();
    if (!s.syntax || (label != "[1.xx/2.xx]" && label != "[3.xx or newer]" && label != "NG"))
      return "settings returned with version " + show(label);
    for (const config::OutputFile& f : s.output_file) {
      if (f.index.size() > 1) return "an output-file index of more than one character";
      if (f.index != model_upstr(f.index)) return "an output-file index not upper-cased";
      if (f.file.size() > kMax) return "an output-file name longer than 255";
    }
    if (s.several_output_files != (s.output_file_count > 1))
      return "several_output_files does not follow the count of OUTPUT_FILE lines";
    return "";
  }

  // A refusal: one of the reader's codes with its message, through the stop screen.
  if (!stop) return "neither settings nor a refusal";
  if (stop->code != result.refusal->code || stop->message != result.refusal->message)
    return "the stop screen shows another refusal than the reader's";
  // The path tried, BBSPATH and the entry's file, as the code page 437 screen shows a name on disk.
  const std::string file_message =
      "Can't find output-file! [" +
      base::cp437_from_path(result.settings.bbspath + result.settings.output_file[0].file) + "]";
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"054", "Can't find output-file"},
      {"088", "config-error (name!)"},
      {"?77", "Your Maximus version isn't supported by Tavrin yet! (config-error?)"},
      {"023", "No filebase-path found!"},
      {"011", cut(file_message)},
  };
  const auto known =
      std::find(refusals.begin(), refusals.end(), std::make_pair(stop->code, stop->message));
  if (known == refusals.end()) return "a refusal " + show(stop->code) + " " + show(stop->message);
  // A file name in the message shows its control characters as hex: none moves the cursor.
  if (term.row(1) != "PROGRAMM STOPPED!" || term.row(3) != "ERR-CODE[]: " + stop->code ||
      term.row(4).find(model_escaped(stop->message).substr(0, 60)) == std::string::npos)
    return "the stop screen shows " + show(term.row(1)) + " " + show(term.row(3)) + " " +
           show(term.row(4));
  return "";
}

// The scripted terminal that keeps the listing rows at every pause: what the sysop sees while an
// area stands there.
class ListingRowsAtPauses : public base::term::ScriptedTerminal {
 public:
  void delay(int ms, base::term::Wake wake) override {
    std::string rows;
    for (int y = shell::kStatusRow; y <= base::term::Screen::kRows; ++y)
      rows += screen().row_text(y);
    seen.push_back(rows);
    ScriptedTerminal::delay(ms, wake);
  }
  std::vector<std::string> seen;
};

std::string check_area_listing(std::string_view data) {
  base::write_file_bytes("FILEAREA.CTL", data);
  ListingRowsAtPauses term;
  base::term::Console con(term);
  con.textcolor(shell::kLightRed);
  bool returned = false;
  bool found = false;
  const shell::Outcome out = shell::run_to_end(con, [&] {
    found = shell::show_area_listing(con, "FILEAREA.CTL", shell::kStatusRow);
    returned = true;
  });
  remove_file("FILEAREA.CTL");
  if (out.exit_code != 0 || !out.error_line.empty() || !returned)
    return "the listing ended the program with " + outcome_text(out);

  // The model: "%" comments passed over, then the four header patterns.
  std::vector<std::string> names;
  for (const std::string& line : model_handed_lines(data, '%')) {
    if (auto name = model_area_name(line)) names.push_back(*name);
  }

  // The pace: 50 ms an area while the whole listing stays within 2 s, else the 2 s shared out in
  // whole milliseconds; of more than 2000 areas every n-th is shown (n = areas / 2000, rounded
  // up), and the last one in any case.
  const std::size_t every = std::max<std::size_t>(1, (names.size() + 1999) / 2000);
  std::vector<std::size_t> shown_areas;  // from 0
  for (std::size_t i = every - 1; i < names.size(); i += every) shown_areas.push_back(i);
  if (!names.empty() && (shown_areas.empty() || shown_areas.back() != names.size() - 1))
    shown_areas.push_back(names.size() - 1);
  const int pause = shown_areas.empty()
                        ? 0
                        : static_cast<int>(std::min<std::size_t>(50, 2000 / shown_areas.size()));
  std::vector<int> want_delays(shown_areas.size(), pause);
  if (names.empty()) want_delays.push_back(500);
  if (term.delays() != want_delays)
    return "listed " + std::to_string(term.delays().size()) + " areas (the first pause " +
           (term.delays().empty() ? std::string("none") : std::to_string(term.delays()[0])) +
           "), want " + std::to_string(shown_areas.size()) + " of " + std::to_string(names.size()) +
           " at " + std::to_string(pause) + " ms";
  if (found != !names.empty()) return "the listing reports the wrong finding";

  // Every area shown as it stood on the listing rows during its pause, not only the last one.
  for (std::size_t k = 0; k < shown_areas.size(); ++k) {
    const std::size_t i = shown_areas[k];
    const std::string shown = cut("\xFE " + std::to_string(i + 1) +
                                  ". FileArea : " + model_escaped(names[i]) + std::string(39, ' '));
    if (term.seen[k].compare(0, shown.size(), shown) != 0)
      return "area " + std::to_string(i + 1) + " shows as " +
             show(term.seen[k].substr(0, shown.size())) + ", want " + show(shown);
  }
  return "";
}

std::string check_insertion(std::string_view data) {
  const auto switches = data.empty() ? 0u : static_cast<unsigned char>(data[0]);
  const bool absent = (switches & 0x80) != 0;
  const bool ask_fl_path = (switches & 0x40) != 0;
  const bool long_first_line = (switches & 0x20) != 0;
  const std::size_t name_length = switches & 0x0F;
  const std::string_view rest = data.empty() ? data : data.substr(1);
  std::string division(rest.substr(0, std::min(name_length, rest.size())));
  if (division.empty()) division = "g";  // the editor never inserts without a division
  std::string old_bytes(rest.substr(std::min(name_length, rest.size())));
  // A first line that fills most of the reader's 64 KiB buffer moves the rest across its edge.
  if (long_first_line) {
    old_bytes = "%" + std::string(65500 - (switches & 0x10) * 2, 'x') +
                eol(model_text(old_bytes).lf) + old_bytes;
  }

  remove_file("FILEAREA.CTL");
  remove_file("tavr.$$$");
  if (!absent) {
    base::write_file_bytes("FILEAREA.CTL", old_bytes);
    ::chmod("FILEAREA.CTL", 0640);
  }

  // What the block is made of; the insertion is given the control file itself.
  config::Settings s;
  s.syntax = config::Syntax::kMax3;
  s.fd_support = true;
  s.filebase_path = "D:\\FILES\\";
  s.upload_path = "U:\\UP\\";
  s.ask_fl_path = ask_fl_path;
  areas::model::NewArea a;
  a.division = division;
  a.acs = "Normal";
  a.name = "NewOne";
  a.desc = "Fuzz area";
  a.download = "X:\\NEW\\";
  a.filelist = "L:\\NEW.LST";

  const int error = base::error_of([&] {
    areas::ctl::insert_blocks({{areas::model::division_of(a), areas::ctl::filearea_block(s, a)}},
                              "FILEAREA.CTL");
  });
  const std::string got_ctl = base::read_file_bytes("FILEAREA.CTL");
  const std::string got_tmp = base::read_file_bytes("tavr.$$$");
  struct stat st {};
  const bool stat_ok = ::stat("FILEAREA.CTL", &st) == 0;
  const std::set<std::string> names = directory_names();
  remove_file("FILEAREA.CTL");
  remove_file("tavr.$$$");

  if (error != 0) return "the insertion ended with the file error " + std::to_string(error);
  if (names != std::set<std::string>{"FILEAREA.CTL", "tavr.$$$"}) {
    std::string list;
    for (const std::string& n : names) list += " " + show(n);
    return "the directory holds" + list;
  }
  if (!absent && (!stat_ok || (st.st_mode & 07777) != 0640))
    return "the control file lost its mode 0640";

  ModelText old;
  if (absent) {
    // The maker's notice line is the implementer's text; it only has to be a comment.
    const ModelText tmp = model_text(got_tmp);
    const std::string notice = tmp.lines.size() > 1 ? tmp.lines[1] : "";
    if (notice.empty() || notice[0] != '%') return "a new file's notice line is " + show(notice);
    old.lines = {std::string("%created by Tavrin ") + base::kVersion, notice, "", "%errors found!",
                 ""};
    old.lf = true;  // a file Tavrin makes is an LF file
  } else {
    old = model_text(old_bytes);
  }
  const std::string end = eol(old.lf);

  std::vector<std::string> block = {"FileArea " + a.name, "    ACS       " + a.acs,
                                    "    Desc      " + a.desc, "    Download  " + a.download};
  if (ask_fl_path) block.push_back("    Filelist  " + a.filelist);
  block.push_back("    Upload    " + s.upload_path);
  block.push_back("End FileArea");
  block.push_back("");

  std::string want_ctl;
  std::string want_tmp;
  bool placed = false;
  for (const std::string& line : old.lines) {
    want_ctl += line + end;
    want_tmp += line + end;
    if (!placed && model_opens_division(line, division)) {
      for (const std::string& b : block) want_ctl += b + end;
      placed = true;
    }
  }
  if (!placed)
    for (const std::string& b : block) want_ctl += b + end;
  want_tmp += end + std::string("%backup-file created by Tavrin ") + base::kVersion + end;

  if (got_ctl != want_ctl) return first_difference("the rebuilt control file", got_ctl, want_ctl);
  if (got_tmp != want_tmp) return first_difference("tavr.$$$", got_tmp, want_tmp);
  return "";
}

std::string check_control_file(std::string_view data) {
  const auto switches = data.empty() ? 0u : static_cast<unsigned char>(data[0]);
  const std::optional<config::Syntax> syntax = switches % 3 == 0   ? areas::ctl::kDetect
                                               : switches % 3 == 1 ? config::Syntax::kMax2
                                                                   : config::Syntax::kMax3;
  constexpr std::size_t kKeep[] = {255, 256, 1000, std::size_t{1} << 20};
  const std::size_t keep = kKeep[switches / 3 % 4];
  const bool duplicates = switches / 12 % 2 == 0;
  const std::string_view file = data.empty() ? data : data.substr(1);
  base::write_file_bytes("FILEAREA.CTL", file);

  std::vector<std::string> got;
  std::vector<long> lines_seen;
  areas::ctl::ControlReader::Events events;
  events.area = [&](const areas::ctl::AreaEntry& a) {
    got.push_back(area_text(a));
    lines_seen.push_back(a.line);
  };
  events.problem = [&](const areas::ctl::Problem& p) {
    got.push_back(problem_text(p));
    lines_seen.push_back(p.line);
  };
  std::vector<std::string> handed;
  areas::ctl::ControlReader reader(syntax, events, duplicates);
  const std::optional<base::fs::RuntimeError> failure = areas::ctl::read_control_file(
      "FILEAREA.CTL", reader, [&](std::string_view line) { handed.emplace_back(line); }, keep);
  remove_file("FILEAREA.CTL");
  if (failure) return "read_control_file failed: " + base::fs::cause_of(*failure);

  const std::vector<ModelLine> physical = model_physical_lines(file);
  const long count = static_cast<long>(physical.size());
  if (reader.lines() != count)
    return "the reader counted " + std::to_string(reader.lines()) + " lines, want " +
           std::to_string(count);
  for (const long line : lines_seen)
    if (line < 1 || line > count)
      return "a report at line " + std::to_string(line) + " of " + std::to_string(count);
  if (handed.size() != physical.size())
    return "the caller saw " + std::to_string(handed.size()) + " lines, want " +
           std::to_string(count);
  for (std::size_t i = 0; i < handed.size(); ++i) {
    const std::string want = model_content(physical[i]).substr(0, keep);
    if (handed[i] != want)
      return "the caller saw line " + std::to_string(i + 1) + " as " + show(handed[i]) + ", want " +
             show(want);
  }

  const std::vector<std::string> want = model_control(file, syntax, duplicates);
  if (got != want) return first_report_difference("reading the file", got, want);

  // The same lines handed over one by one, whole.
  std::vector<std::string> direct;
  events.area = [&](const areas::ctl::AreaEntry& a) { direct.push_back(area_text(a)); };
  events.problem = [&](const areas::ctl::Problem& p) { direct.push_back(problem_text(p)); };
  areas::ctl::ControlReader by_line(syntax, events, duplicates);
  for (const ModelLine& l : physical) {
    if (l.lf) {
      by_line.read_line(l.text);
    } else {
      by_line.read_line(l.text, l.text.size(),
                        false);  // a last line without LF keeps a CR at its end
    }
  }
  by_line.finish();
  if (direct != got) return first_report_difference("line by line against the file", direct, got);
  return "";
}

namespace {

constexpr std::pair<std::string_view, Check> kTargets[] = {
    {"line_reader", check_line_reader},   {"config_reader", check_config_reader},
    {"area_listing", check_area_listing}, {"insertion", check_insertion},
    {"control_file", check_control_file}, {"import_table", check_import_table},
    {"ng_file", check_ng_file},           {"journal", check_journal},
};

}  // namespace

Check check_named(std::string_view name) {
  for (const auto& [target, check] : kTargets) {
    if (target == name) return check;
  }
  return nullptr;
}

std::vector<std::string_view> target_names() {
  std::vector<std::string_view> names;
  for (const auto& target : kTargets) names.push_back(target.first);
  return names;
}

}  // namespace fuzz
