#include "shell/stop.h"

#include "base/term/console.h"
#include "base/text.h"
#include "shell/program_end.h"
#include "shell/screen_layout.h"

namespace shell {

int stop_exit_code(const std::string& code) {
  if (code == "NONE") return 0;
  // A script tells the file it has to put in place from a configuration it has to mend.
  if (code == "000" || code == "011") return kExitNoInput;
  return kExitConfig;
}

int finish_stop(base::term::Console& con, const std::string& code, const std::string& message) {
  to_window(con, kWholeScreen);
  con.textcolor(kLightGrey);
  con.clrscr();
  con.write_line("PROGRAMM STOPPED!");
  // The error level is what DOS called the exit code: the row says what a script gets.
  const int exit_code = stop_exit_code(code);
  con.write_line("ERR-LEVEL : " + std::to_string(exit_code));
  con.write_line(base::join("ERR-CODE[]: ", code));
  if (code == "NONE") {
    con.gotoxy(17, con.where_y() - 1);
    con.write_line(" \xCD\xCD> OK!");
  }
  // The message may name a file of the configuration, whose control characters the console shows
  // escaped: escaped here already, the row's cut at 255 characters is of what shows.
  con.write_line(base::join(
      "PRG-LOG   : ", message.empty() ? std::string("---")
                                      : base::escape_controls(message, base::TextCode::kCp437)));
  con.write_line();
  con.write_line();
  return exit_code;
}

}  // namespace shell
