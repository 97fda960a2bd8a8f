#include "shell/install_run.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "base/fs/disk.h"
#include "base/fs/file_lock.h"
#include "base/path.h"
#include "base/term/console.h"
#include "base/text.h"
#include "base/version.h"
#include "shell/program_end.h"
#include "shell/run_context.h"
#include "shell/screen_layout.h"

// The questionnaire is a table of rows run by one loop: a new question is a new row. The answers
// are written as typed (no trimming, no case change); the fix-ups are the Maximus version and an
// output file typed without its index. The file is made whole at the end, or not at all: a run
// that stops on the way leaves nothing that blocks the next one.

namespace shell {

namespace {

struct Answers {
  std::string name;
  std::string bbspath;
  std::string output_file;
  std::string upload_path;
  std::string filebase_path;
  std::string version;
  std::string acs;
};

struct Question {
  const char* prompt;  // 38 characters, so every answer starts in column 39
  bool blank_line_before;
  std::string Answers::*answer;
  bool path;  // a name on disk: kept as the file system's bytes, not as code page 437
};

constexpr Question kQuestions[] = {
    {"Your name                           : ", false, &Answers::name, false},
    {"Maximus (BBS) path [with \"\\\"!]      : ", false, &Answers::bbspath, true},
    {"output file [FILEAREA.CTL]          : ", false, &Answers::output_file,
     false},  // see output_file_value
    {"Upload path                         : ", false, &Answers::upload_path, true},
    {"Filebase path                       : ", false, &Answers::filebase_path, true},
    {"Maximus version [3=3.xx/2=2.xx/NG]  : ", true, &Answers::version, false},
    {"security level                      : ", false, &Answers::acs, false},
};

[[noreturn]] void finish(base::term::Console& con, const char* message, int exit_code) {
  con.write_line(message);
  end_program(exit_code);
}

[[noreturn]] void refuse_existing(base::term::Console& con) {
  con.write_line();
  con.textcolor(kLightGrey);
  con.write_line();
  con.write_line("ERROR[32/0]: config-file already exists!");
  con.write_line();
  end_program(kExitCantCreate);
}

// The value of OUTPUT_FILE from the answer as typed: the reader takes its first character as the
// index and drops the one after it, so a bare file name ("FILEAREA.CTL", as the prompt's hint
// reads) gets the index 1. The index is a key of the form (code page 437); the file a name on disk.
std::string output_file_value(const std::string& typed) {
  if (typed.size() >= 2 && typed[1] == ' ')
    return typed.substr(0, 2) + base::cp437_as_utf8(typed.substr(2));
  return "1 " + base::cp437_as_utf8(typed);
}

std::string config_text(const Answers& a) {
  const std::string version = base::kVersion;
  const std::string lines[] = {
      ";Quorvel " + version,
      std::string(";") + base::kNotice,
      "",
      ";created by Tavrin/INSTALL " + version,
      "NAME " + a.name,
      "BBSPATH " + a.bbspath,
      "OUTPUT_FILE " + output_file_value(a.output_file),
      "UPLOAD_PATH " + a.upload_path,
      "FILEBASE_PATH " + a.filebase_path,
      "",
      "VERSION " + a.version,
      "ACS " + a.acs,
      "ASK_ACS NO",
      "ASK_UL_PATH NO",
      "ASK_FL_PATH NO",
      "CHECK_FCTL YES",
      "ADD_FB_PATH NO",
      "FD-SUPPORT NO",
      "",
      "[EOF]",
  };
  // LF alone, as every file Tavrin makes.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

void run_install(RunContext& context) {
  base::term::Console& con = context.console;
  con.clrscr();
  con.textcolor(kLightRed);
  con.write_line(std::string("Tavrin/INSTALL {Quorvel Installation} ") + base::kVersion);
  con.write_line(base::kNotice);
  con.textcolor(kLightBlue);
  con.write_line(std::string(78, '\xCD'));
  con.delay(kInstallTitlePauseMs);

  con.textcolor(kYellow);
  con.write_line();
  con.write_line("Are you sure to write a new config file ? [y/n]");
  // Only the lower-case letter counts; an extended key gives 0 here, which is a no as well.
  if (con.read_key() != 'y') {
    con.textcolor(kLightGrey);
    con.write_line();
    finish(con, "Aborted by operator!", 0);
  }

  con.write_line();
  con.textcolor(kLightGreen);
  con.write("name of config-file [ENTER=TAVR.CFG]: ");
  con.textcolor(kLightMagenta);
  // Typed on the code page 437 screen; on disk a name is the file system's bytes (UTF-8).
  std::string file_name = base::cp437_as_utf8(con.read_line());
  // The first character typed that the screen has no form for: a name or path without it would
  // be another one, so nothing is written then.
  std::optional<std::string> dropped = con.dropped_reason("name of config-file");
  con.write_line();
  if (file_name.empty()) file_name = "tavr.cfg";  // the install run always offers this one

  // Never overwrite a configuration: the operator has to remove it first. Asked here so that
  // nobody answers the questions in vain; the file itself is made only at the end.
  if (base::file_exists(file_name)) refuse_existing(con);

  Answers answers;
  for (const Question& q : kQuestions) {
    con.textcolor(kWhite);
    if (q.blank_line_before) con.write_line();
    con.write(q.prompt);
    con.textcolor(kLightMagenta);
    const std::string typed = con.read_line();
    answers.*q.answer = q.path ? base::cp437_as_utf8(typed) : typed;
    const std::string_view prompt = q.prompt;
    if (!dropped)
      dropped = con.dropped_reason(base::trim_blanks(prompt.substr(0, prompt.rfind(':'))));
  }
  con.textcolor(kWhite);
  con.write_line();
  con.write("optional settings                   : ");
  con.textcolor(kLightMagenta);
  con.write("STANDARD");
  con.delay(kInstallStandardPauseMs);

  // The BBS path may be empty: the control files then lie in the current directory.
  const Answers& a = answers;
  if (a.name.empty() || a.output_file.empty() || a.upload_path.empty() || a.filebase_path.empty() ||
      a.version.empty() || a.acs.empty()) {
    con.textcolor(kLightGrey);
    con.write_line();
    con.write_line();
    finish(con, "ERR[00]: ---", kExitDataError);
  }
  if (dropped) {
    con.textcolor(kLightGrey);
    con.write_line();
    con.write_line();
    con.write_line(*dropped);
    finish(con, "ERR[00]: ---", kExitDataError);
  }

  // "NG" (in any case, as the reader takes it) is Maximus NG; the prompt keeps its old hint.
  if (answers.version != "3" && answers.version != "2" && base::upstr(answers.version) != "NG") {
    answers.version = "3";
    con.textcolor(kLightCyan);
    con.write_line("ERROR[23]: Your Max version isn't supported by Tavrin! - Setting defaults...");
    con.textcolor(kWhite);
  }

  con.write_line();
  con.textcolor(kLightRed);
  con.write_line();
  con.write("Writing config file... ");
  // Whole or not at all, beside the name and linked in; never over a file that appeared meanwhile,
  // nor through a link another user planted.
  if (!base::fs::make_new_file(file_name, config_text(answers), base::fs::real_disk()))
    refuse_existing(con);
  con.delay(kInstallWritingPauseMs);
  con.write("Done.");
  con.textcolor(kLightGrey);
  con.write_line();
  end_program(0);
}

}  // namespace shell
