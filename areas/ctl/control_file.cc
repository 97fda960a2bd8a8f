#include "areas/ctl/control_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "areas/ctl/area_statements.h"
#include "base/fs/fd.h"
#include "base/fs/site.h"
#include "base/line_end.h"
#include "base/text.h"
#include "config/settings.h"

// How the reader works: each line is first looked at as a whole (its line end, a 0x1A, its
// length against what Maximus reads in its place), then as a statement: comments and empty lines
// drop out, the first word decides. Inside a block the line is cut at its first "%" or ";" before
// the word is taken, as Maximus cuts it. Everything the reader keeps is the stack of open
// divisions with the prefix they make, and the block it is in.

namespace areas::ctl {

namespace {

constexpr char kMark = base::kEndOfFileMark;

using base::is_blank;
using base::quoted;

// The punctuation marks of ASCII: such a character first (after blanks and digits) makes a
// comment.
bool is_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

std::string_view skip_blanks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

// The first word of `s` (after blanks) and what follows it.
std::pair<std::string_view, std::string_view> first_word(std::string_view s) {
  s = skip_blanks(s);
  std::size_t end = 0;
  while (end < s.size() && !is_blank(s[end])) ++end;
  return {s.substr(0, end), s.substr(end)};
}

// Where Maximus cuts a statement line: its first "%" or ";" (npos: nowhere). Runs on every line
// of an area, so it looks at 16 bytes at a time where it can, rather than find_first_of, which
// looks each byte up in the set.
std::size_t find_cut(std::string_view s) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i percent = _mm_set1_epi8('%');
  const __m128i semicolon = _mm_set1_epi8(';');
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, percent), _mm_cmpeq_epi8(chunk, semicolon)));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  for (; i < s.size(); ++i) {
    if (s[i] == '%' || s[i] == ';') return i;
  }
  return std::string_view::npos;
}

Problem make(ProblemKind kind, long line) {
  Problem p;
  p.kind = kind;
  p.line = line;
  return p;
}

// `path` as a shell word: as it is when it holds nothing the shell treats specially.
std::string shell_word(std::string_view path) {
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("._/-+,:@", c) != nullptr);
  });
  if (plain) return std::string(path);
  std::string out = "'";
  for (const char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The area types as one list for a message: "Slow, Staged, ... NoIndex".
std::string type_list() {
  std::string list;
  for (const std::string_view type : area_types()) {
    if (!list.empty()) list += ", ";
    list += type;
  }
  return list;
}

}  // namespace

std::string describe(const Problem& p, std::string_view file) {
  const std::string what = p.division ? "division name " : "area name ";
  const std::string end = p.max2 ? "\"End Area\"" : "\"End FileArea\"";
  switch (p.kind) {
    case ProblemKind::kCrLf:
      return "CR LF line ends: Maximus for Linux reads each CR as part of its line - fix: "
             "sed -i 's/\\r$//' " +
             shell_word(file);
    case ProblemKind::kEofMark:
      return "end-of-file mark 0x1A: Maximus for Linux reads it as a statement - remove it";
    case ProblemKind::kTooLong:
      return "line of " + std::to_string(p.length) + " characters: Maximus reads " +
             std::to_string(p.in_block ? kMaxBlockLine : kMaxTopLine) +
             (p.in_block ? " inside an area" : "") + " and the rest as a line of its own";
    case ProblemKind::kNoName:
      return quoted(p.text) + " without a name";
    case ProblemKind::kNameDot:
      return what + quoted(p.text) + " holds \".\", which Maximus refuses" +
             (p.detail.empty() ? std::string()
                               : " - in a division it adds " + quoted(p.detail) + " itself");
    case ProblemKind::kNameCut:
      return what + quoted(p.text) + " holds \"%\" or \";\": Maximus cuts the line there";
    case ProblemKind::kNameWords:
      return what + quoted(p.text) + " is more than one word: Maximus takes " + quoted(p.detail);
    case ProblemKind::kCut:
      return quoted(p.text) + " line holds \"%\" or \";\": Maximus reads it only up to there";
    case ProblemKind::kUnknownTop:
      return "unknown statement " + quoted(p.text) + " outside an area";
    case ProblemKind::kUnknownInBlock:
      if (base::equal_upper(p.text, "FileArea") || base::equal_upper(p.text, "FileDivisionBegin") ||
          base::equal_upper(p.text, "FileDivisionEnd")) {
        return quoted(p.text) + " inside the area of line " + std::to_string(p.other_line) +
               ": is its " + end + " missing?";
      }
      return "unknown statement " + quoted(p.text) + " in the area of line " +
             std::to_string(p.other_line);
    case ProblemKind::kOpenBlock:
      return "area " + quoted(p.text) + " is not closed: " + end + " missing";
    case ProblemKind::kOpenDivision:
      return "division " + quoted(p.text) + " is not closed: \"FileDivisionEnd\" missing";
    case ProblemKind::kStrayEnd:
      return quoted(p.text) + " with no area open";
    case ProblemKind::kStrayDivisionEnd:
      return "\"FileDivisionEnd\" with no division open";
    case ProblemKind::kNoDownload:
      return "area " + quoted(p.text) + " has no \"Download\" line";
    case ProblemKind::kDuplicate:
      return "area " + quoted(p.text) + " again: the BBS finds only the one of line " +
             std::to_string(p.other_line);
    case ProblemKind::kMissingArgument:
      return quoted(p.text) + " without its " + p.detail + ": Maximus reads " +
             quoted(statement_form(p.text));
    case ProblemKind::kUnknownOption:
      return "menu option " + quoted(p.text) + " of \"Override\" is unknown to Maximus" +
             (p.detail.empty() ? std::string() : " - did you mean " + quoted(p.detail) + "?");
    case ProblemKind::kUnknownType:
      return "area type " + quoted(p.text) + " is unknown to Maximus: \"Type\" takes " +
             type_list();
  }
  return {};
}

ControlReader::ControlReader(std::optional<Syntax> syntax, Events events, bool find_duplicates)
    : syntax_(syntax == Syntax::kNg ? kDetect : syntax),
      events_(std::move(events)),
      find_duplicates_(find_duplicates) {}

void ControlReader::report(Problem problem) {
  problem.max2 = syntax_ == Syntax::kMax2;
  if (events_.problem) events_.problem(problem);
}

void ControlReader::read_line(std::string_view line) {
  const bool crlf = !line.empty() && line.back() == '\r';
  if (crlf) line.remove_suffix(1);
  read_line(line, line.size(), crlf);
}

void ControlReader::read_line(std::string_view line, std::size_t length, bool crlf,
                              bool mark_in_rest) {
  ++line_;
  // A CR before the LF: Maximus for Linux keeps it in the line. Reported once; the rest of the
  // file is then read as it will be once the line ends are mended.
  if (crlf && !crlf_reported_) {
    crlf_reported_ = true;
    report(make(ProblemKind::kCrLf, line_));
  }
  if (!mark_reported_ && (mark_in_rest || line.find(kMark) != std::string_view::npos)) {
    mark_reported_ = true;
    report(make(ProblemKind::kEofMark, line_));
  }
  const std::size_t limit = in_block() ? kMaxBlockLine : kMaxTopLine;
  if (length > limit) {
    Problem p = make(ProblemKind::kTooLong, line_);
    p.in_block = in_block();
    p.length = length;
    report(p);
    line = line.substr(0, std::min(line.size(), limit));
  }

  std::size_t first = 0;
  while (first < line.size() &&
         (is_blank(line[first]) || (line[first] >= '0' && line[first] <= '9')))
    ++first;
  if (first == line.size() || is_punctuation(line[first]) || line[first] == kMark) return;

  if (in_block()) {
    // Maximus cuts a statement line at its first "%" or ";".
    const std::size_t cut = find_cut(line);
    const std::string_view kept = line.substr(0, std::min(cut, line.size()));
    const std::string_view keyword = first_word(kept).first;
    if (cut != std::string_view::npos) {
      Problem p = make(ProblemKind::kCut, line_);
      p.text = keyword;
      report(p);
    }
    block_statement(keyword, kept);
    return;
  }
  const auto [keyword, rest] = first_word(line);
  if (!syntax_) syntax_ = base::equal_upper(keyword, "AREA") ? Syntax::kMax2 : Syntax::kMax3;
  top_statement(keyword, rest, line);
}

void ControlReader::top_statement(std::string_view keyword, std::string_view rest,
                                  std::string_view line) {
  const bool max3 = syntax_ == Syntax::kMax3;
  if (base::equal_upper(keyword, max3 ? "FILEAREA" : "AREA")) {
    open_block(rest);
  } else if (base::equal_upper(keyword, "END")) {
    Problem p = make(ProblemKind::kStrayEnd, line_);
    p.text = base::trim_blanks(line);
    report(p);
  } else if (!max3) {
    // Maximus 2.xx: nothing else outside a block is checked.
  } else if (base::equal_upper(keyword, "FILEDIVISIONBEGIN")) {
    check_name(rest, true);
    const std::string_view name = first_word(rest).first;
    divisions_.push_back({line_, std::string(name), prefix_.size()});
    prefix_.append(name);
    prefix_.push_back('.');
    if (events_.division) {
      // The words after the name: access level, display file, and the rest as the description.
      const auto [acs, after_acs] = first_word(first_word(rest).second);
      const auto [display, after_display] = first_word(after_acs);
      events_.division({prefix_.substr(0, prefix_.size() - 1), std::string(acs),
                        std::string(display), std::string(base::trim_blanks(after_display)),
                        line_});
    }
  } else if (base::equal_upper(keyword, "FILEDIVISIONEND")) {
    if (divisions_.empty()) {
      report(make(ProblemKind::kStrayDivisionEnd, line_));
    } else {
      prefix_.resize(divisions_.back().prefix_size);
      divisions_.pop_back();
    }
  } else {
    Problem p = make(ProblemKind::kUnknownTop, line_);
    p.text = keyword;
    report(p);
  }
}

void ControlReader::block_statement(std::string_view keyword, std::string_view line) {
  if (base::equal_upper(keyword, "END")) {
    close_block();
    return;
  }
  if (base::equal_upper(keyword, "DOWNLOAD") && events_.download) {
    events_.download(base::trim_blanks(first_word(line).second));
  }
  if (events_.statement) events_.statement(keyword, base::trim_blanks(first_word(line).second));
  if (syntax_ == Syntax::kMax2) {
    // A new Area while one is open: the open one was never closed.
    if (base::equal_upper(keyword, "AREA")) {
      Problem p = make(ProblemKind::kOpenBlock, block_line_);
      p.text = block_name_;
      report(p);
      block_line_ = 0;
      open_block(first_word(line).second);
    }
    return;
  }
  if (base::equal_upper(keyword, "DOWNLOAD")) block_has_download_ = true;
  if (!is_area_statement(keyword)) {
    Problem p = make(ProblemKind::kUnknownInBlock, line_);
    p.text = keyword;
    p.other_line = block_line_;
    report(p);
    return;
  }
  check_arguments(keyword, first_word(line).second, [&](Problem p) {
    p.line = line_;
    report(p);
  });
}

void ControlReader::check_name(std::string_view rest, bool division) {
  const auto [name, after] = first_word(rest);
  Problem p = make(ProblemKind::kNoName, line_);
  p.division = division;
  p.text = name;
  if (name.empty()) {
    p.text = division ? "FileDivisionBegin" : (syntax_ == Syntax::kMax2 ? "Area" : "FileArea");
    report(p);
    return;
  }
  if (name.find('.') != std::string_view::npos) {
    p.kind = ProblemKind::kNameDot;
    p.detail = prefix_;
    report(p);
  }
  if (find_cut(name) != std::string_view::npos) {
    p.kind = ProblemKind::kNameCut;
    p.detail.clear();
    report(p);
  }
  // A division line goes on with its access level, display file and description.
  if (!division && !base::trim_blanks(after).empty()) {
    p.kind = ProblemKind::kNameWords;
    p.text = base::trim_blanks(rest);
    p.detail = name;
    report(p);
  }
}

void ControlReader::open_block(std::string_view rest) {
  check_name(rest, false);
  const std::string_view name = first_word(rest).first;
  block_line_ = line_;
  block_name_ = name;
  block_has_download_ = false;
  if (name.empty()) return;
  AreaEntry area{prefix_ + std::string(name), std::string(name), line_};
  if (find_duplicates_) {
    const auto [at, added] = seen_.emplace(base::upstr(area.full_name), line_);
    if (!added) {
      Problem p = make(ProblemKind::kDuplicate, line_);
      p.text = area.full_name;
      p.other_line = at->second;
      report(p);
    }
  }
  if (events_.area) events_.area(area);
}

void ControlReader::close_block() {
  if (syntax_ == Syntax::kMax3 && !block_has_download_ && !block_name_.empty()) {
    Problem p = make(ProblemKind::kNoDownload, block_line_);
    p.text = block_name_;
    report(p);
  }
  block_line_ = 0;
  block_name_.clear();
}

void ControlReader::finish() {
  if (in_block()) {
    Problem p = make(ProblemKind::kOpenBlock, block_line_);
    p.text = block_name_;
    report(p);
  }
  for (const Division& d : divisions_) {
    Problem p = make(ProblemKind::kOpenDivision, d.line);
    p.text = d.name;
    report(p);
  }
}

std::optional<base::fs::RuntimeError> read_control_file(
    const std::string& path, ControlReader& reader,
    const std::function<void(std::string_view)>& after_line, std::size_t keep) {
  base::fs::FileToRead file = base::fs::open_to_read(path, base::fs::kMaxControlFileSize);
  if (file.failure) return file.failure;
  if (const int error = read_control_descriptor(file.fd.get(), reader, after_line, keep);
      error != 0) {
    return base::fs::failure_of(error, path, base::fs::FileOp::kRead);
  }
  return std::nullopt;
}

int read_control_descriptor(int fd, ControlReader& reader,
                            const std::function<void(std::string_view)>& after_line,
                            std::size_t keep) {
  keep = std::max(keep, base::kMaxString);
  if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  std::vector<char> buf(64 * 1024);
  std::string line;           // the start of the current line, at most `keep` bytes
  std::size_t length = 0;     // the current line's whole length so far
  char last = 0;              // its last byte so far
  bool mark_in_rest = false;  // a 0x1A in the part of the line beyond `line`
  const auto deliver = [&](std::string_view kept, std::size_t whole_length, bool crlf, bool mark) {
    reader.read_line(kept, whole_length, crlf, mark);
    if (after_line) after_line(kept);
  };
  // `at_lf`: the line ended at an LF. Only a CR in front of an LF is a line end; a CR that ends
  // the file's last line, with no LF behind it, stays in the line as Maximus reads it.
  const auto end_line = [&](bool at_lf) {
    const bool crlf = at_lf && last == '\r';
    if (crlf) {
      --length;
      if (line.size() > length) line.resize(length);
    }
    deliver(line, length, crlf, mark_in_rest);
    line.clear();
    length = 0;
    last = 0;
    mark_in_rest = false;
  };
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    const char* p = buf.data();
    const char* const end = p + n;
    while (p < end) {
      const char* lf =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* stop = lf ? lf : end;
      const auto span = static_cast<std::size_t>(stop - p);
      if (lf != nullptr && length == 0 && span <= keep) {
        // A whole line in the buffer, as most are: handed over where it stands, not copied.
        const bool crlf = span > 0 && stop[-1] == '\r';
        const std::string_view whole(p, crlf ? span - 1 : span);
        deliver(whole, whole.size(), crlf, false);
        p = lf + 1;
        continue;
      }
      const std::size_t taken = std::min(span, keep - line.size());
      line.append(p, taken);
      // The part passed over is still looked at for a 0x1A, which Maximus would read.
      if (!mark_in_rest && taken < span)
        mark_in_rest = std::memchr(p + taken, kMark, span - taken) != nullptr;
      if (span > 0) last = stop[-1];
      length += span;
      if (lf == nullptr) break;
      end_line(true);
      p = lf + 1;
    }
  }
  if (length > 0) end_line(false);
  reader.finish();
  return 0;
}

}  // namespace areas::ctl
