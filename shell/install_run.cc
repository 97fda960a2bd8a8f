#include "shell/install_run.h"

#include <string>

#include "base/console.h"
#include "base/line_writer.h"
#include "base/path.h"
#include "base/version.h"
#include "shell/program_end.h"
#include "shell/run_context.h"
#include "shell/screen_layout.h"

// The questionnaire is a table of rows run by one loop: a new question is a new row. The answers
// are written as typed (no trimming, no case change); the only fix-up is the Maximus version.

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
};

constexpr Question kQuestions[] = {
    {"Your name                           : ", false, &Answers::name},
    {"Maximus (BBS) path [with \"\\\"!]      : ", false, &Answers::bbspath},
    {"output file [FILEAREA.CTL]          : ", false, &Answers::output_file},
    {"Upload path                         : ", false, &Answers::upload_path},
    {"Filebase path                       : ", false, &Answers::filebase_path},
    {"Maximus version [3=3.xx/2=2.xx]     : ", true, &Answers::version},
    {"security level                      : ", false, &Answers::acs},
};

[[noreturn]] void finish(base::Console& con, const char* message) {
  con.write_line(message);
  end_program(0);
}

void write_config(const std::string& name, const Answers& a) {
  const std::string version = base::kVersion;
  const std::string lines[] = {
      ";Quorvel " + version,
      std::string(";") + base::kNotice,
      "",
      ";created by Tavrin/INSTALL " + version,
      "NAME " + a.name,
      "BBSPATH " + a.bbspath,
      "OUTPUT_FILE " + a.output_file,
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
  base::LineWriter file = base::LineWriter::create(name);
  for (const std::string& line : lines) file.write_line(line);
  file.close();
}

}  // namespace

void run_install(RunContext& context) {
  base::Console& con = context.console;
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
    finish(con, "Aborted by operator!");
  }

  con.write_line();
  con.textcolor(kLightGreen);
  con.write("name of config-file [ENTER=TAVR.CFG]: ");
  con.textcolor(kLightMagenta);
  std::string file_name = con.read_line();
  con.write_line();
  if (file_name.empty()) file_name = "tavr.cfg";  // the install run always offers this one

  // Never overwrite a configuration: the operator has to remove it first.
  if (base::file_exists(file_name)) {
    con.write_line();
    con.textcolor(kLightGrey);
    con.write_line();
    con.write_line("ERROR[32/0]: config-file already exists!");
    con.write_line();
    end_program(0);
  }

  // Made at once, so that a run given up halfway leaves a file that blocks a second install
  // under that name and that a reading run refuses.
  {
    base::LineWriter::create(file_name).close();
  }

  Answers answers;
  for (const Question& q : kQuestions) {
    con.textcolor(kWhite);
    if (q.blank_line_before) con.write_line();
    con.write(q.prompt);
    con.textcolor(kLightMagenta);
    answers.*q.answer = con.read_line();
  }
  con.textcolor(kWhite);
  con.write_line();
  con.write("optional settings                   : ");
  con.textcolor(kLightMagenta);
  con.write("STANDARD");
  con.delay(kInstallStandardPauseMs);

  // The BBS path may be empty: the control files then lie in the current directory.
  const Answers& a = answers;
  if (a.name.empty() || a.output_file.empty() || a.upload_path.empty() ||
      a.filebase_path.empty() || a.version.empty() || a.acs.empty()) {
    con.textcolor(kLightGrey);
    con.write_line();
    con.write_line();
    finish(con, "ERR[00]: ---");
  }

  if (answers.version != "3" && answers.version != "2") {
    answers.version = "3";
    con.textcolor(kLightCyan);
    con.write_line("ERROR[23]: Your Max version isn't supported by Tavrin! - Setting defaults...");
    con.textcolor(kWhite);
  }

  con.write_line();
  con.textcolor(kLightRed);
  con.write_line();
  con.write("Writing config file... ");
  write_config(file_name, answers);
  con.delay(kInstallWritingPauseMs);
  con.write("Done.");
  con.textcolor(kLightGrey);
  con.write_line();
  end_program(0);
}

}  // namespace shell
