#include "areas/control_listing.h"

#include "base/console.h"
#include "base/program_end.h"
#include "base/text.h"
#include "base/text_file.h"
#include "config/program.h"

namespace areas {

namespace {

constexpr int kAreaPauseMs = 50;
constexpr int kNoAreaPauseMs = 500;

// The four header forms, tried in this order: the keyword at character 1 or 2, and the text that
// goes (the keyword and the one character after it, whatever that is).
struct HeaderPattern {
  const char* keyword;
  long at;
};
constexpr HeaderPattern kPatterns[] = {{"FILEAREA", 1}, {"FILEAREA", 2}, {"AREA", 1}, {"AREA", 2}};

}  // namespace

std::string read_ctl_line(base::TextFile& file) { return base::read_past_comments(file, '%'); }

std::optional<std::string> area_name(const std::string& line) {
  for (const HeaderPattern& p : kPatterns) {
    const std::string keyword = p.keyword;
    const long n = static_cast<long>(keyword.size());
    if (base::upstr(base::copy_str(line, p.at, n)) != keyword) continue;
    std::string name = line;
    base::delete_str(name, p.at, n + 1);
    return name;
  }
  return std::nullopt;
}

bool list_areas(config::Program& program) {
  base::Console& con = program.console;
  const int row = program.check_mode ? 7 : 16;
  const std::string name = program.control_file(1);
  // Every text of the listing starts at column 1 of the listing row of the whole screen.
  auto to_row = [&] {
    con.window(1, 1, 80, 25);
    con.gotoxy(1, row);
  };

  if (!base::file_exists(name)) {
    con.textcolor(12);
    to_row();
    con.write("\xFE ERROR[11]: reading filearea.ctl failed! - Please check your config!");
    con.textcolor(7);
    con.gotoxy(1, 20);
    con.write_line();
    base::end_program(0);
  }

  base::TextFile file;
  file.bind(name);
  file.open_read();
  short area_count = 0;  // the count as the screen has always shown it, 16 bits with sign
  bool found = false;
  while (!file.eof()) {
    const std::optional<std::string> shown = area_name(read_ctl_line(file));
    if (!shown) continue;
    ++area_count;
    // The 39 blanks wipe what a longer name shown before leaves on the row.
    std::string text = base::join("\xFE ", std::to_string(area_count));
    text = base::join(text, ". FileArea : ");
    text = base::join(text, *shown);
    text = base::join(text, std::string(39, ' '));
    to_row();
    con.write(text);
    con.delay(kAreaPauseMs);
    found = true;
  }
  file.close();

  if (!found) {
    con.textcolor(10);
    to_row();
    con.write("error while reading filearea.ctl !" + std::string(31, ' '));
    con.delay(kNoAreaPauseMs);
  }
  return found;
}

}  // namespace areas
