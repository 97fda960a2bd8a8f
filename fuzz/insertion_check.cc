#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "areas/ctl/block_writer.h"
#include "areas/ctl/division_insert.h"
#include "areas/ctl/test/insert_blocks.h"
#include "areas/model/new_area.h"
#include "base/path.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "config/settings.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/models.h"

namespace fuzz {

namespace {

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

}  // namespace fuzz
