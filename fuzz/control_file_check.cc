/*
 * Checks the control-file reader against a model of the compiler's rules. check_control_file takes
 * the first input byte as switches (the starting syntax, how much of each line the caller keeps,
 * and whether duplicates are checked), writes the rest as FILEAREA.CTL, and reads it through
 * read_control_file with a ControlReader whose area and problem events are turned into text lines.
 * It compares the line count, the lines handed to the caller and the reports with what
 * model_physical_lines, model_content and model_control predict. It then feeds the same physical
 * lines to a second reader through read_line and finish, and expects the same reports as from the
 * file. Reports are compared as whole text lines from area_text and problem_text, so the first
 * differing field shows in the failure message.
 */
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "areas/ctl/area_statements.h"
#include "areas/ctl/control_file.h"
#include "base/fs/file_error.h"
#include "base/fs/site.h"
#include "base/path.h"
#include "base/test/temp_dir.h"
#include "config/settings.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/models.h"

namespace fuzz {

namespace {

// Gives each problem kind a short label for problem_text; "?" is reached only for a value outside
// the listed cases.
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

// Puts every field of the problem into the line, so a difference in any one of them makes the
// lines differ; the three flags are added only when set.
std::string problem_text(const areas::ctl::Problem& p) {
  return "line " + std::to_string(p.line) + ": " + kind_name(p.kind) + " text " + show(p.text) +
         " detail " + show(p.detail) + " other line " + std::to_string(p.other_line) + " length " +
         std::to_string(p.length) + (p.division ? " (division)" : "") + (p.max2 ? " (2.xx)" : "") +
         (p.in_block ? " (in a block)" : "");
}

// The first word of `s` (words are separated by blanks and tabs) and everything behind it.
std::pair<std::string, std::string> model_word(const std::string& s) {
  // Leading blanks are skipped and the rest keeps its own leading blank, e.g. "  Foo bar" gives
  // {"Foo", " bar"}; an empty or all-blank string gives two empty strings.
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return {"", ""};
  std::size_t to = s.find_first_of(" \t", from);
  if (to == std::string::npos) to = s.size();
  return {s.substr(from, to - from), s.substr(to)};
}

// Strips blanks and tabs at both ends, e.g. "\t a b \t" gives "a b"; an all-blank string gives "".
std::string model_trim(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

// These are the ASCII punctuation characters; a line whose first character that is neither a blank
// nor a digit is one of them counts as a comment in model_control.
bool ascii_punctuation(char c) {
  return std::string_view("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").find(c) != std::string_view::npos;
}

// A control file cut at LF: each physical line as it stands in the file, and whether an LF
// ended it (a last line without one counts too).
struct ModelLine {
  std::string text;
  bool lf = false;
};

// An empty file gives no lines, and a file ending in LF gives no empty line after it; e.g. "a\nb"
// gives {"a", true} and {"b", false}. The model's line numbers count these entries.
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
  // Only a line that an LF ended loses its CR; the last line without LF keeps it, just as the
  // line-by-line pass hands it over.
  if (l.lf && !l.text.empty() && l.text.back() == '\r') return l.text.substr(0, l.text.size() - 1);
  return l.text;
}

// The words of `s`, parted by blanks and tabs.
std::vector<std::string> model_words(const std::string& s) {
  std::vector<std::string> words;
  // The loop ends at the first empty word, which model_word returns only when nothing but blanks
  // is left.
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
  // Type accepts only these words, compared upper-cased; each unknown word is reported on its own,
  // with no detail.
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
    // The suggestion is the first option longer than the one typed whose upper-cased form ends in
    // "_" followed by it, e.g. "X_FOO" for a typed "foo"; the length test also keeps the substr
    // start in range.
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
  // Zero means not yet known: the first statement outside a block decides the version.
  int version = start == config::Syntax::kMax2 ? 2 : start == config::Syntax::kMax3 ? 3 : 0;
  bool open = false;
  long block_line = 0;
  std::string block_name;
  bool download = false;
  // The open divisions as a stack of opening line and name; prefix joins their names, each
  // followed by a dot.
  std::vector<std::pair<long, std::string>> divisions;
  // Upper-cased full names with the line of their first opening, so a duplicate points back at the
  // first, never at another duplicate.
  std::map<std::string, long> seen;
  // A CR LF line end and the 0x1A mark are each reported once per file, at the first line that has
  // them.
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
    // max2 follows the version at the time of the report, so reports made before a detecting
    // file's first statement carry false.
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
      // With no name, the text is the opening keyword as the current syntax spells it.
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
    // Several words are a fault only in an area name: the text is the whole trimmed rest, the
    // detail the first word.
    if (!division && !model_trim(after).empty()) report(K::kNameWords, n, model_trim(rest), name);
  };
  const auto open_block = [&](const std::string& rest) {
    check_name(rest, false);
    const std::string name = model_word(rest).first;
    // The block opens even without a name, so its End still closes it, but a nameless block yields
    // no area and no duplicate check.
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
    // Inside a block lines may hold 119 characters, outside 254; a longer line is reported with
    // its full length and cut before any other test, e.g. a 300-character line outside a block
    // reports 300 and keeps 254.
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
      // Inside a block everything from the first % or ; on is dropped, and the cut is reported
      // once with the keyword.
      const std::size_t cut_at = line.find_first_of("%;");
      const std::string kept = line.substr(0, cut_at);
      const auto [keyword, rest] = model_word(kept);
      const std::string word = model_upstr(keyword);
      if (cut_at != std::string::npos) report(K::kCut, n, keyword);
      if (word == "END") {
        // A 3.xx block needs a Download statement; the fault is reported at the block's opening
        // line, and a nameless block is exempt.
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
    // When detecting, an Area statement makes the file 2.xx and any other word, even an unknown
    // one, 3.xx.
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
  // At the end of the file an unclosed block is reported before the divisions, and the divisions
  // from the outermost in.
  if (open) report(K::kOpenBlock, block_line, block_name);
  for (const auto& d : divisions) report(K::kOpenDivision, d.first, d.second);
  return events;
}

// Where two lists of reports first differ, for a failure message.
std::string first_report_difference(std::string_view what, const std::vector<std::string>& got,
                                    const std::vector<std::string>& want) {
  // i counts the equal leading reports; the message numbers reports from 1 and says "missing" or
  // "none" where a list ran out.
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return std::string(what) + ": report " + std::to_string(i + 1) + " is " +
         (i < got.size() ? got[i] : "missing") + ", want " + (i < want.size() ? want[i] : "none");
}

}  // namespace

std::string check_control_file(std::string_view data) {
  // The switches come from the first byte, which is not part of the file; empty data gives 0:
  // detection, a keep of 255 and duplicate checks. E.g. byte 14: 14 % 3 = 2 gives 3.xx, 14 / 3 % 4
  // = 0 gives 255, 14 / 12 % 2 = 1 turns duplicate checks off.
  const auto switches = data.empty() ? 0u : static_cast<unsigned char>(data[0]);
  const std::optional<config::Syntax> syntax = switches % 3 == 0   ? areas::ctl::kDetect
                                               : switches % 3 == 1 ? config::Syntax::kMax2
                                                                   : config::Syntax::kMax3;
  // The lengths kept for the caller lie on both sides of 255 and reach a megabyte.
  constexpr std::size_t kKeep[] = {255, 256, 1000, std::size_t{1} << 20};
  const std::size_t keep = kKeep[switches / 3 % 4];
  const bool duplicates = switches / 12 % 2 == 0;
  const std::string_view file = data.empty() ? data : data.substr(1);
  base::write_file_bytes("FILEAREA.CTL", file);

  std::vector<std::string> got;
  std::vector<long> lines_seen;
  areas::ctl::ControlReader::Events events;
  // lines_seen gathers the line of every report, for the range test below.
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
  // The reader counts every physical line, the last one without LF included.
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
    // The caller should get each line without the CR of a CR LF end, cut at the kept length.
    const std::string want = model_content(physical[i]).substr(0, keep);
    if (handed[i] != want)
      return "the caller saw line " + std::to_string(i + 1) + " as " + show(handed[i]) + ", want " +
             show(want);
  }

  // The model's reports must match the reader's in content and in order.
  const std::vector<std::string> want = model_control(file, syntax, duplicates);
  if (got != want) return first_report_difference("reading the file", got, want);

  // The same lines handed over one by one, whole.
  std::vector<std::string> direct;
  // The callbacks are swapped before the second reader is built, so its reports go to direct.
  events.area = [&](const areas::ctl::AreaEntry& a) { direct.push_back(area_text(a)); };
  events.problem = [&](const areas::ctl::Problem& p) { direct.push_back(problem_text(p)); };
  areas::ctl::ControlReader by_line(syntax, events, duplicates);
  for (const ModelLine& l : physical) {
    if (l.lf) {
      // A line that an LF ended goes whole, CR included; the last line without LF goes with its
      // length and false.
      by_line.read_line(l.text);
    } else {
      by_line.read_line(l.text, l.text.size(),
                        false);  // a last line without LF keeps a CR at its end
    }
  }
  // finish reports what the end of the file leaves open, as the model does after its last line.
  by_line.finish();
  if (direct != got) return first_report_difference("line by line against the file", direct, got);
  return "";
}

}  // namespace fuzz
