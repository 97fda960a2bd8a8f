#include "shell/program_log.h"

#include <ostream>

#include "areas/new_area.h"
#include "base/console.h"
#include "base/cp437.h"
#include "base/text.h"
#include "base/text_file.h"

namespace shell {

namespace {

const char* const kBanner[] = {"*******************", "* Quorvel LogFile *", "*******************", "", ""};

}  // namespace

std::string log_line_for(const areas::NewArea& area) {
  std::string line = base::join("name of filearea: ", area.name);
  line = base::join(line, " (");
  line = base::join(line, area.desc);
  line = base::join(line, ")");
  const std::string path = base::upstr(base::join(base::join(" [PATH: ", area.download), "]"));
  return base::join(line, path);
}

void write_log_line(base::Console& con, const std::string& log_file, const std::string& text) {
  if (log_file.empty()) {
    // The standard output is the screen: the lines go through the console, so that the screen
    // model and the terminal show the same.
    for (const char* line : kBanner) con.write_line(line);
    con.write_line(text);
    return;
  }
  append_log_lines(log_file, {text});
}

void write_log_lines(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    for (const char* banner_line : kBanner) out << banner_line << '\n';
    out << base::cp437_as_utf8(line) << '\n';
  }
}

void append_log_lines(const std::string& log_file, const std::vector<std::string>& lines) {
  base::TextFile log;
  log.bind(log_file);
  if (!base::file_exists(log_file)) {
    log.create();
    for (const char* line : kBanner) log.write_line(line);
    log.close();
  }
  log.open_append();
  // An old log whose last line lost its line end keeps its lines apart.
  if (log.ends_mid_line()) log.end_line();
  for (const std::string& line : lines) log.write_line(line);
  log.close();
}

}  // namespace shell
