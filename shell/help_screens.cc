#include "shell/help_screens.h"

#include <string>

#include "base/term/console.h"
#include "base/version.h"
#include "shell/program_end.h"
#include "shell/screen_layout.h"

namespace shell {

namespace {

void title_lines(base::term::Console& con) {
  con.textcolor(kLightCyan);
  con.write_line(std::string("\xFE Tavrin {Quorvel} ") + base::kVersion);
  con.write_line(base::kNotice);
}

}  // namespace

void show_help(base::term::Console& con) {
  con.clrscr();
  title_lines(con);
  con.delay(kHelpPauseMs);
  con.textcolor(kYellow);
  con.write_line();
  con.write_line("parameters:");
  con.textcolor(kLightBlue);
  con.write_line(std::string(11, '\xCD'));
  con.textcolor(kLightRed);
  con.write_line("  All parameters can be used with \"-\" or \"/\" !!!");
  con.write_line();
  con.textcolor(kLightGreen);
  con.write_line("     <NO SETTING>   : normal start of Tavrin");
  con.write_line("     /cfg=<file>    : path\\filename of cfg-file [optional!]");
  con.write_line("     /?             : show this help screen");
  con.write_line("     /i             : start Tavrin INSTALL");
  con.write_line("     /cf            : start Tavrin and create a FILEAREA.CTL!");
  con.write_line("     /check         : check all settings in TAVR.CFG");
  con.write_line("     /verify        : check the control files as Maximus reads them");
  con.write_line("     /scan <dir>    : list the new areas of a directory tree as CSV");
  // The rows are full: /export, which makes /import's tables, shares the row of /import.
  con.write_line("     /import <csv>  : add all areas of a CSV table; /export <file> makes one");
  con.write_line();
  // The contact block: a heading, its underline, an empty line and four lines.
  const std::string heading = "Where to find Tavrin:";
  con.textcolor(kYellow);
  con.write_line(heading);
  con.textcolor(kLightBlue);
  con.write_line(std::string(heading.size(), '\xCD'));
  con.write_line();
  con.textcolor(kLightMagenta);
  con.write_line("  Manual      : TAVR.DOK (installed with the program)");
  con.write_line("  Read me     : README.md in the source tree");
  con.write_line("  Questions   : ask the sysop who set up your BBS");
  con.write_line("  Made by     : the Tavrin authors");
  // The screen is full: the last contact line's line end leaves the cursor on row 25, where the
  // shell goes on. Another empty line would scroll the title away.
  con.textcolor(kLightGrey);
  end_program(0);
}

void show_parameter_error(base::term::Console& con) {
  con.clrscr();
  title_lines(con);
  con.delay(kParameterErrorPauseMs);
  con.textcolor(kLightRed);
  con.write_line();
  con.write("\xFE ERROR[54]: ");
  con.textcolor(kYellow);
  con.write_line("parameter error! - Please check your settings ...");
  con.write_line("             See TAVR.DOK for help!");
  con.textcolor(kLightGrey);
  con.write_line();
  end_program(kExitUsage);
}

}  // namespace shell
