#include "shell/command_line.h"

#include "base/program_end.h"
#include "base/text.h"
#include "config/check_run.h"
#include "config/install_questions.h"
#include "config/program.h"
#include "shell/editor_loop.h"

namespace shell {

namespace {

// Characters 2 to 5 read "CFG=" (the first character may be anything).
bool names_config(const std::string& param) {
  return base::upstr(base::copy_str(param, 2, 4)) == "CFG=";
}

bool is_create_switch(const std::string& param) {
  const std::string up = base::upstr(param);
  return up == "/CF" || up == "-CF";
}

void title_lines(base::Console& con) {
  con.textcolor(11);
  con.write_line("\xFE Tavrin {Quorvel} V1.20.\xE1" "4 for OS/2");
  con.write_line(config::kNotice);
}

}  // namespace

Dispatch dispatch(const std::string& param1, const std::string& param2) {
  const std::string up1 = base::upstr(param1);
  if (param1 == "/?" || param1 == "-?") return Dispatch::kHelp;
  if (up1 == "-CHECK" || up1 == "/CHECK") return Dispatch::kCheck;
  if (param1 == "/i" || param1 == "-i" || param1 == "/I" || param1 == "-I") return Dispatch::kInstall;
  if (param1.empty()) return Dispatch::kEditor;
  if (names_config(param1)) return Dispatch::kEditor;
  if (is_create_switch(param1)) return Dispatch::kEditor;
  if (names_config(param2)) return Dispatch::kEditor;
  return Dispatch::kParameterError;
}

void start(config::Program& program) {
  program.selected_output = 1;
  switch (dispatch(program.param1, program.param2)) {
    case Dispatch::kHelp:
      show_help(program);
    case Dispatch::kCheck:
      program.config_file = "tavr.cfg";
      config::run_check(program);
    case Dispatch::kInstall:
      program.config_file = "tavr.cfg";
      config::run_install(program);
    case Dispatch::kEditor:
      run_editor(program);
    case Dispatch::kParameterError:
      break;
  }
  show_parameter_error(program);
}

void show_help(config::Program& program) {
  base::Console& con = program.console;
  con.clrscr();
  title_lines(con);
  con.delay(600);
  con.textcolor(14);
  con.write_line();
  con.write_line("parameters:");
  con.textcolor(9);
  con.write_line(std::string(11, '\xCD'));
  con.textcolor(12);
  con.write_line("  All parameters can be used with \"-\" or \"/\" !!!");
  con.write_line();
  con.textcolor(10);
  con.write_line("     <NO SETTING>   : normal start of Tavrin");
  con.write_line("     /cfg=<file>    : path\\filename of cfg-file [optional!]");
  con.write_line("     /?             : show this help screen");
  con.write_line("     /i             : start Tavrin INSTALL");
  con.write_line("     /cf            : start Tavrin and create a FILEAREA.CTL!");
  con.write_line("     /check         : check all settings in TAVR.CFG");
  con.write_line();
  // The contact block: a heading, its underline, an empty line and four lines.
  const std::string heading = "Where to find Tavrin:";
  con.textcolor(14);
  con.write_line(heading);
  con.textcolor(9);
  con.write_line(std::string(heading.size(), '\xCD'));
  con.write_line();
  con.textcolor(13);
  con.write_line("  Manual      : TAVR.DOK (installed with the program)");
  con.write_line("  Read me     : README.md in the source tree");
  con.write_line("  Questions   : ask the sysop who set up your BBS");
  con.write_line("  Made by     : the Tavrin authors");
  con.textcolor(7);
  con.write_line();
  base::end_program(0);
}

void show_parameter_error(config::Program& program) {
  base::Console& con = program.console;
  con.clrscr();
  title_lines(con);
  con.delay(500);
  con.textcolor(12);
  con.write_line();
  con.write("\xFE ERROR[54]: ");
  con.textcolor(14);
  con.write_line("parameter error! - Please check your settings ...");
  con.write_line("             See TAVR.DOK for help!");
  con.textcolor(7);
  con.write_line();
  base::end_program(0);
}

}  // namespace shell
