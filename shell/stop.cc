#include "shell/stop.h"

#include "base/console.h"
#include "base/text.h"
#include "shell/screen_layout.h"

namespace shell {

int finish_stop(base::Console& con, const std::string& code, const std::string& message) {
  to_window(con, kWholeScreen);
  con.textcolor(kLightGrey);
  con.clrscr();
  con.write_line("PROGRAMM STOPPED!");
  con.write_line("ERR-LEVEL : 0");
  con.write_line(base::join("ERR-CODE[]: ", code));
  if (code == "NONE") {
    con.gotoxy(17, con.where_y() - 1);
    con.write_line(" \xCD\xCD> OK!");
  }
  // The message may name a file of the configuration: its control characters are shown escaped.
  con.write_line(base::join("PRG-LOG   : ", message.empty() ? std::string("---")
                                                          : base::escape_controls(message, base::TextCode::kCp437)));
  con.write_line();
  con.write_line();
  return 0;
}

}  // namespace shell
