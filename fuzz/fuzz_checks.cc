#include "fuzz/fuzz_checks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <set>
#include <vector>

#include "areas/control_listing.h"
#include "areas/division_insert.h"
#include "base/console.h"
#include "base/program_end.h"
#include "base/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "base/text_file.h"
#include "config/config_file.h"
#include "config/program.h"
#include "shell/run.h"

// How this file works: every check writes its input into a file of the current directory, lets
// the program's code work on it, and compares the result with a model built here from the
// reading rules alone. The models are deliberately naive (whole strings, find and substr) so
// that they share no trick with the buffered reader they judge.

namespace fuzz {

namespace {

constexpr std::size_t kMax = 255;

// A readable excerpt of `s` for a failure message: printable ASCII as it is, the rest as \xNN.
std::string show(std::string_view s, std::size_t limit = 120) {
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

// The text of a file as the reading rules see it: nothing after the first 0x1A; LF style when
// that part holds no CR (an empty file too: it is read and written as a new file); lines end at the style's line-end byte, and in CR style an LF
// right behind the CR belongs to the line end. Lines are kept whole here.
struct ModelText {
  bool lf = true;
  std::vector<std::string> lines;
};

ModelText model_text(std::string_view data) {
  ModelText m;
  const std::string_view text = data.substr(0, std::min(data.find('\x1A'), data.size()));
  m.lf = text.find('\r') == std::string_view::npos;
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

  base::TextFile whole;
  whole.bind("lines.txt");
  whole.open_read();
  if ((whole.line_end() == base::LineEnd::kLf) != m.lf)
    return std::string("line-end style is ") + (m.lf ? "CR LF, want LF" : "LF, want CR LF");
  std::size_t i = 0;
  while (!whole.eof()) {
    if (i >= m.lines.size()) return "more lines than the file holds (" + std::to_string(i + 1) + ")";
    const std::string line = whole.read_line();
    if (line.size() > kMax) return "line " + std::to_string(i + 1) + " longer than 255";
    if (line != cut(m.lines[i]))
      return "line " + std::to_string(i + 1) + " is " + show(line) + ", want " + show(cut(m.lines[i]));
    ++i;
  }
  if (i != m.lines.size())
    return "end of file after " + std::to_string(i) + " lines, want " + std::to_string(m.lines.size());
  for (int extra = 0; extra < 2; ++extra) {
    if (!whole.read_line().empty()) return "a read after the end gave text";
    if (!whole.eof()) return "end of file no longer true after reading past it";
  }
  whole.close();

  // Reading in pieces gives back every line whole, however long.
  base::TextFile pieces;
  pieces.bind("lines.txt");
  pieces.open_read();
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
      return "pieces: line " + std::to_string(i + 1) + " is " + show(line) + ", want " + show(m.lines[i]);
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
  const bool lf = model_text(kept).lf;
  const bool mid_line = !kept.empty() && kept.back() != '\r' && kept.back() != '\n';

  base::TextFile file;
  file.bind("append.txt");
  file.open_append();
  if ((file.line_end() == base::LineEnd::kLf) != lf)
    return std::string("appending: line-end style is ") + (lf ? "CR LF, want LF" : "LF, want CR LF");
  if (file.ends_mid_line() != mid_line)
    return std::string("appending: ends_mid_line is ") + (mid_line ? "false" : "true");
  file.write_line("X");
  file.close();
  const std::string want = std::string(kept) + "X" + eol(lf);
  const std::string got = base::read_file_bytes("append.txt");
  if (got != want) return first_difference("appending: the file", got, want);
  return "";
}

// ---- listing -------------------------------------------------------------------------------

// The shown name when `line` is an area header line, by the four patterns in their order.
std::optional<std::string> model_area_name(const std::string& line) {
  const std::string u = model_upstr(line);
  if (u.size() >= 8 && u.compare(0, 8, "FILEAREA") == 0) return line.size() > 9 ? line.substr(9) : "";
  if (u.size() >= 9 && u.compare(1, 8, "FILEAREA") == 0)
    return line.substr(0, 1) + (line.size() > 10 ? line.substr(10) : "");
  if (u.size() >= 4 && u.compare(0, 4, "AREA") == 0) return line.size() > 5 ? line.substr(5) : "";
  if (u.size() >= 5 && u.compare(1, 4, "AREA") == 0)
    return line.substr(0, 1) + (line.size() > 6 ? line.substr(6) : "");
  return std::nullopt;
}

// ---- insertion -----------------------------------------------------------------------------

bool model_opens_division(const std::string& line, const std::string& division) {
  const std::string u = model_upstr(line.substr(0, 19 + division.size()));
  std::size_t name_at = 0;
  if (u.size() >= 17 && u.compare(0, 17, "FILEDIVISIONBEGIN") == 0)
    name_at = 18;
  else if (u.size() >= 18 && u.compare(1, 17, "FILEDIVISIONBEGIN") == 0)
    name_at = 19;
  else
    return false;
  if (u.size() < name_at + division.size()) return false;
  return u.compare(name_at, division.size(), model_upstr(division)) == 0;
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
  base::write_file_bytes("tavr.cfg", data);
  base::ScriptedTerminal term;
  base::Console con(term);
  config::Program p(con, {});
  p.check_mode = data.size() % 2 == 1;
  p.settings.check_fctl = !p.check_mode;
  bool returned = false;
  std::optional<base::StopRequest> stop;
  const shell::Outcome out = shell::run_to_end(p, [&] {
    try {
      config::read_settings(p);
    } catch (const base::StopRequest& request) {
      stop = request;
      throw;
    }
    returned = true;
  });
  // The first control file may be the configuration itself.
  const bool control_exists = returned && base::file_exists(p.control_file(1));
  remove_file("tavr.cfg");
  if (out.exit_code != 0 || !out.error_line.empty()) return "the reader ended with " + outcome_text(out);

  if (returned) {
    const config::Settings& s = p.settings;
    for (const std::string* text : {&s.name, &s.bbspath, &s.logfile, &s.acs, &s.version,
                                    &s.version_label, &s.upload_path, &s.filebase_path})
      if (text->size() > kMax) return "a setting longer than 255: " + show(*text);
    if (s.name.empty()) return "settings returned without a name";
    if (s.filebase_path.empty()) return "settings returned without a file-base path";
    if (s.output_file[0].index.size() != 1 || s.output_file[0].file.empty())
      return "settings returned without a first output file";
    if (!control_exists) return "settings returned with a missing control file";
    if (!(s.version == "2" && s.version_label == "[1.xx/2.xx]") &&
        !(s.version == "3" && s.version_label == "[3.xx or newer]"))
      return "settings returned with version " + show(s.version) + " " + show(s.version_label);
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
  const std::string file_message = "Can't find output-file! [" + p.settings.output_file[0].file + "]";
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"054", "Can't find output-file"},
      {"088", "config-error (name!)"},
      {"?77", "Your Maximus version isn't supported by Tavrin yet! (config-error?)"},
      {"023", "No filebase-path found!"},
      {"011", cut(file_message)},
  };
  const auto known = std::find(refusals.begin(), refusals.end(), std::make_pair(stop->code, stop->message));
  if (known == refusals.end()) return "a refusal " + show(stop->code) + " " + show(stop->message);
  // A file name may hold bytes that move the cursor (LF scrolls); otherwise the screen shows it.
  if (stop->message.find_first_of("\a\b\n\r") == std::string::npos &&
      (term.row(1) != "PROGRAMM STOPPED!" || term.row(3) != "ERR-CODE[]: " + stop->code))
    return "the stop screen shows " + show(term.row(1)) + " " + show(term.row(3));
  return "";
}

std::string check_area_listing(std::string_view data) {
  base::write_file_bytes("FILEAREA.CTL", data);
  base::ScriptedTerminal term;
  base::Console con(term);
  config::Program p(con, {});
  p.settings.output_file[0] = {"1", "FILEAREA.CTL"};
  p.settings.output_file_count = 1;
  p.settings.check_fctl = true;
  bool returned = false;
  bool found = false;
  const shell::Outcome out = shell::run_to_end(p, [&] {
    found = areas::list_areas(p);
    returned = true;
  });
  remove_file("FILEAREA.CTL");
  if (out.exit_code != 0 || !out.error_line.empty() || !returned)
    return "the listing ended the program with " + outcome_text(out);

  // The model: lines of at most 255 characters, runs of "%" comments handed over only at the
  // file's end or as the 51st line of a call, then the four header patterns.
  std::vector<std::string> lines;
  for (const std::string& l : model_text(data).lines) lines.push_back(cut(l));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < lines.size();) {
    std::string line;
    for (int count = 1;; ++count) {
      line = lines[i++];
      if (line.empty() || line[0] != '%' || i >= lines.size() || count > 50) break;
    }
    if (auto name = model_area_name(line)) names.push_back(*name);
  }

  std::vector<int> want_delays(names.size(), 50);
  if (names.empty()) want_delays.push_back(500);
  if (term.delays() != want_delays)
    return "listed " + std::to_string(std::count(term.delays().begin(), term.delays().end(), 50)) +
           " areas, want " + std::to_string(names.size());
  if (found != !names.empty()) return "list_areas reports the wrong finding";
  if (names.empty()) return "";

  const std::string shown =
      cut("\xFE " + std::to_string(names.size()) + ". FileArea : " + names.back() + std::string(39, ' '));
  if (shown.find_first_of("\a\b\n\r") != std::string::npos) return "";  // moves the cursor
  for (std::size_t r = 0; r * 80 < shown.size(); ++r) {
    const std::string piece = shown.substr(r * 80, 80);
    const std::string row = term.screen().row_text(16 + static_cast<int>(r));
    if (row.compare(0, piece.size(), piece) != 0)
      return "listing row " + std::to_string(16 + r) + " is " + show(row) + ", want " + show(piece);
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

  base::ScriptedTerminal term;
  base::Console con(term);
  config::Program p(con, {});
  config::Settings& s = p.settings;
  s.name = "Sysop";
  s.version = "3";
  s.version_label = "[3.xx or newer]";
  s.fd_support = true;
  s.filebase_path = "D:\\FILES\\";
  s.upload_path = "U:\\UP\\";
  s.ask_fl_path = ask_fl_path;
  s.output_file[0] = {"1", "FILEAREA.CTL"};
  s.output_file_count = 1;
  config::NewArea& a = p.new_area;
  a.division = division;
  a.acs = "Normal";
  a.name = "NewOne";
  a.desc = "Fuzz area";
  a.download = "X:\\NEW\\";
  a.filelist = "L:\\NEW.LST";

  bool returned = false;
  const shell::Outcome out = shell::run_to_end(p, [&] {
    areas::insert_area_in_division(p);
    returned = true;
  });
  const std::string got_ctl = base::read_file_bytes("FILEAREA.CTL");
  const std::string got_tmp = base::read_file_bytes("tavr.$$$");
  struct stat st {};
  const bool stat_ok = ::stat("FILEAREA.CTL", &st) == 0;
  const std::set<std::string> names = directory_names();
  remove_file("FILEAREA.CTL");
  remove_file("tavr.$$$");

  if (out.exit_code != 0 || !out.error_line.empty() || !returned)
    return "the insertion ended the program with " + outcome_text(out);
  if (p.insertion_files_open) return "the insertion left its files open";
  if (names != std::set<std::string>{"FILEAREA.CTL", "tavr.$$$"}) {
    std::string list;
    for (const std::string& n : names) list += " " + show(n);
    return "the directory holds" + list;
  }
  if (!absent && (!stat_ok || (st.st_mode & 07777) != 0640)) return "the control file lost its mode 0640";

  ModelText old;
  if (absent) {
    // The maker's notice line is the implementer's text; it only has to be a comment.
    const ModelText tmp = model_text(got_tmp);
    const std::string notice = tmp.lines.size() > 1 ? tmp.lines[1] : "";
    if (notice.empty() || notice[0] != '%') return "a new file's notice line is " + show(notice);
    old.lines = {std::string("%created by Tavrin ") + config::kVersion, notice, "", "%errors found!", ""};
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
  want_tmp += end + std::string("%backup-file created by Tavrin ") + config::kVersion + end;

  if (got_ctl != want_ctl) return first_difference("the rebuilt control file", got_ctl, want_ctl);
  if (got_tmp != want_tmp) return first_difference("tavr.$$$", got_tmp, want_tmp);
  return "";
}

Check check_named(std::string_view name) {
  if (name == "line_reader") return check_line_reader;
  if (name == "config_reader") return check_config_reader;
  if (name == "area_listing") return check_area_listing;
  if (name == "insertion") return check_insertion;
  return nullptr;
}

}  // namespace fuzz
