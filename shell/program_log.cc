#include "shell/program_log.h"

#include "base/text_file.h"

namespace shell {

void write_log_line(const std::string& log_file, const std::string& text) {
  base::TextFile log;
  log.bind(log_file);
  if (!base::file_exists(log_file)) {
    const std::string border(19, '*');
    log.create();
    log.write_line(border);
    log.write_line("* Quorvel LogFile *");
    log.write_line(border);
    log.write_line("");
    log.write_line("");
    log.close();
  }
  log.open_append();
  // An old log whose last line lost its line end keeps its lines apart.
  if (log.ends_mid_line()) log.end_line();
  log.write_line(text);
  log.close();
}

}  // namespace shell
