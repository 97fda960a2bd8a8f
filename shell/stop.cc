#include "shell/stop.h"

#include "base/text.h"
#include "config/program.h"

namespace shell {

int finish_stop(config::Program& program, const std::string& code, const std::string& message) {
  base::Console& con = program.console;
  con.window(1, 1, 80, 25);
  con.textcolor(7);
  con.clrscr();
  con.write_line("PROGRAMM STOPPED!");
  con.write_line("ERR-LEVEL : 0");
  con.write_line(base::join("ERR-CODE[]: ", code));
  if (code == "NONE") {
    con.gotoxy(17, con.where_y() - 1);
    con.write_line(" \xCD\xCD> OK!");
  }
  con.write_line(base::join("PRG-LOG   : ", message.empty() ? std::string("---") : message));
  con.write_line();
  con.write_line();
  if (program.insertion_files_open) {
    program.insertion_files_open = false;
    program.insertion_ctl_file.close();
    program.insertion_tmp_file.close();
  }
  return 0;
}

}  // namespace shell
