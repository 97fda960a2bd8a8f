#include "shell/command_line.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <ostream>
#include <unistd.h>

#include "base/file_error.h"
#include "base/program_end.h"
#include "base/text.h"
#include "config/check_run.h"
#include "config/install_questions.h"
#include "config/program.h"
#include "shell/editor_loop.h"
#include "shell/verify_run.h"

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
  if (param1 == "--help") return Dispatch::kUsage;
  if (param1 == "--version") return Dispatch::kVersion;
  if (param1 == "/?" || param1 == "-?") return Dispatch::kHelp;
  if (up1 == "-CHECK" || up1 == "/CHECK") return Dispatch::kCheck;
  if (up1 == "-VERIFY" || up1 == "/VERIFY") return Dispatch::kVerify;
  if (param1 == "/i" || param1 == "-i" || param1 == "/I" || param1 == "-I") return Dispatch::kInstall;
  if (param1.empty()) return Dispatch::kEditor;
  if (names_config(param1)) return Dispatch::kEditor;
  if (is_create_switch(param1)) return Dispatch::kEditor;
  if (names_config(param2)) return Dispatch::kEditor;
  return Dispatch::kParameterError;
}

namespace {

// Where the manual lies: installed beside the program, under share/doc/tavrin of its prefix.
std::string manual_path() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path dok =
        (exe.parent_path() / ".." / "share" / "doc" / "tavrin" / "TAVR.DOK").lexically_normal();
    if (std::filesystem::exists(dok, ec)) return dok.string();
  }
  return "share/doc/tavrin/TAVR.DOK under the prefix Tavrin is installed in";
}

void write_usage(std::ostream& out) {
  out << "Usage: tavrin [/cfg=FILE]          the area editor (FILE, or tavr.cfg here)\n"
         "       tavrin /cf [/cfg=FILE]      the area editor; creates the first control file\n"
         "       tavrin /i                   the install questionnaire: writes a new tavr.cfg\n"
         "       tavrin /check               checks tavr.cfg and lists the areas\n"
         "       tavrin /?                   the help screen\n"
         "       tavrin /verify [/cfg=FILE]  checks the configured control files as Maximus\n"
         "                                   reads them: FILE:LINE: message per problem\n"
         "       tavrin /verify FILE...      checks the control files named\n"
         "       tavrin --help               this text\n"
         "       tavrin --version            the version\n"
         "Every switch may start with - instead of /. /verify exits with 0 when it found\n"
         "nothing, 1 when it found problems, 2 when a file could not be read.\n"
         "The manual: "
      << manual_path() << " (and man tavrin).\n";
}

}  // namespace

bool is_plain_mode(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const Dispatch d = dispatch(args[0], args.size() > 1 ? args[1] : std::string());
  return d == Dispatch::kVerify || d == Dispatch::kUsage || d == Dispatch::kVersion;
}

int run_plain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    switch (dispatch(args.at(0), args.size() > 1 ? args[1] : std::string())) {
      case Dispatch::kUsage:
        write_usage(out);
        return 0;
      case Dispatch::kVersion:
        out << "tavrin " << TAVRIN_VERSION << "\n";
        return 0;
      case Dispatch::kVerify:
        return run_verify(args, out, err);
      default:
        break;
    }
    err << "tavrin: not a plain-text mode\n";
    return 2;
  } catch (const base::RuntimeError& e) {
    err << base::runtime_error_line(e.number, e.location);
    return e.number;
  } catch (const std::exception& e) {
    err << "tavrin: " << e.what() << "\n";
    return 2;
  }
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
    case Dispatch::kVerify:  // plain-text modes never reach the screen (main runs them)
    case Dispatch::kUsage:
    case Dispatch::kVersion:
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
  con.write_line("     /verify        : check the control files as Maximus reads them");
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
