#include "shell/install_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/term/console.h"
#include "base/term/key.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "shell/run.h"
#include "shell/run_context.h"

namespace shell {
namespace {

using base::read_file_bytes;
using base::write_file_bytes;
using base::term::Key;

// The seven answers in the order they are asked.
struct Answers {
  std::string name = "Sam Sysop";
  std::string bbspath = "c:\\max\\";
  std::string output_file = "1 FILEAREA.CTL";
  std::string upload_path = "c:\\upload\\";
  std::string filebase_path = "c:\\files\\";
  std::string version = "3";
  std::string acs = "Normal";
};

// The twenty lines, LF alone: a file made on Linux, as Maximus for Linux reads it.
std::string expected_file(const Answers& a) {
  return ";Quorvel " + std::string(base::kVersion) +
         "\n"
         ";" +
         std::string(base::kNotice) +
         "\n"
         "\n"
         ";created by Tavrin/INSTALL " +
         std::string(base::kVersion) +
         "\n"
         "NAME " +
         a.name +
         "\n"
         "BBSPATH " +
         a.bbspath +
         "\n"
         "OUTPUT_FILE " +
         a.output_file +
         "\n"
         "UPLOAD_PATH " +
         a.upload_path +
         "\n"
         "FILEBASE_PATH " +
         a.filebase_path +
         "\n"
         "\n"
         "VERSION " +
         a.version +
         "\n"
         "ACS " +
         a.acs +
         "\n"
         "ASK_ACS NO\n"
         "ASK_UL_PATH NO\n"
         "ASK_FL_PATH NO\n"
         "CHECK_FCTL YES\n"
         "ADD_FB_PATH NO\n"
         "FD-SUPPORT NO\n"
         "\n"
         "[EOF]\n";
}

// "y", the file name, then the seven answers, each ended with Enter.
void type_answers(base::term::ScriptedTerminal& term, const std::string& file_name,
                  const Answers& a) {
  term.type("y", file_name, Key::kEnter);
  for (const std::string* s : {&a.name, &a.bbspath, &a.output_file, &a.upload_path,
                               &a.filebase_path, &a.version, &a.acs}) {
    term.type(*s, Key::kEnter);
  }
}

// One install run of its own terminal, for a table of cases.
struct InstallRun {
  base::term::ScriptedTerminal term;
  base::term::Console con{term};
  Outcome run() {
    RunContext context{con, parse_command_line({"/i"})};
    return run_to_end(con, [&] { run_install(context); });
  }
};

class InstallRunTest : public testing::Test {
 protected:
  Outcome run() { return run_.run(); }

  base::TempDir dir_;
  InstallRun run_;
  base::term::ScriptedTerminal& term_ = run_.term;
  base::term::Console& con_ = run_.con;
};

TEST_F(InstallRunTest, NormalRunWritesTheTwentyLines) {
  const Answers a;
  type_answers(term_, "", a);
  const Outcome out = run();
  EXPECT_EQ(0, out.exit_code);
  EXPECT_EQ("", out.error_line);
  EXPECT_EQ(expected_file(a), read_file_bytes("tavr.cfg"));
  EXPECT_EQ(0u, term_.keys_left());
  EXPECT_EQ((std::vector<int>{1000, 3000, 2000}), term_.delays());
  EXPECT_EQ("Tavrin/INSTALL {Quorvel Installation} " + std::string(base::kVersion) + "\n" +
                std::string(base::kNotice) + "\n" + std::string(78, '\xCD') +
                "\n"
                "\n"
                "Are you sure to write a new config file ? [y/n]\n"
                "\n"
                "name of config-file [ENTER=TAVR.CFG]:\n"
                "\n"
                "Your name                           : Sam Sysop\n"
                "Maximus (BBS) path [with \"\\\"!]      : c:\\max\\\n"
                "output file [FILEAREA.CTL]          : 1 FILEAREA.CTL\n"
                "Upload path                         : c:\\upload\\\n"
                "Filebase path                       : c:\\files\\\n"
                "\n"
                "Maximus version [3=3.xx/2=2.xx/NG]  : 3\n"
                "security level                      : Normal\n"
                "\n"
                "optional settings                   : STANDARD\n"
                "\n"
                "Writing config file... Done.\n"
                "\n\n\n\n",
            term_.rows());
  // Colours: title 12, rule 9, question 14, file-name prompt 10, prompts 15, answers 13.
  const base::term::Screen& scr = term_.screen();
  EXPECT_EQ(12, scr.cell(1, 1).fg);
  EXPECT_EQ(12, scr.cell(1, 2).fg);
  EXPECT_EQ(9, scr.cell(1, 3).fg);
  EXPECT_EQ(14, scr.cell(1, 5).fg);
  EXPECT_EQ(10, scr.cell(1, 7).fg);
  for (int row = 9; row <= 16; ++row) {
    if (row == 14) continue;
    SCOPED_TRACE(row);
    EXPECT_EQ(15, scr.cell(38, row).fg);  // the prompt's last blank
    EXPECT_EQ(13, scr.cell(39, row).fg);  // every answer starts in column 39
    EXPECT_NE(' ', scr.cell(39, row).ch);
  }
  EXPECT_EQ(15, scr.cell(1, 18).fg);
  EXPECT_EQ(13, scr.cell(39, 18).fg);
  EXPECT_EQ(12, scr.cell(1, 20).fg);
  EXPECT_EQ(12, scr.cell(24, 20).fg);  // "Done."
  EXPECT_EQ(21, con_.screen().cursor_y());
  EXPECT_EQ(7, con_.screen().text_color());
}

TEST_F(InstallRunTest, AnswersAreWrittenAsTyped) {
  const struct {
    const char* why;
    std::string file_name;  // as typed; "" takes tavr.cfg
    std::string written;    // where the file lands
    Answers answers;
    std::optional<Answers> in_file;  // the values as the file holds them, where not as typed
  } kCases[] = {
      {"empty BBS path keeps the trailing blank", "", "tavr.cfg", {.bbspath = ""}, {}},
      {"version 2", "", "tavr.cfg", {.version = "2"}, {}},
      // Maximus NG, in any case as the reader takes it, with its areas.toml as the output file.
      {"version NG",
       "",
       "tavr.cfg",
       {.output_file = "config/areas/file/areas.toml", .version = "ng"},
       Answers{.output_file = "1 config/areas/file/areas.toml", .version = "ng"}},
      {"blanks and case kept", "", "tavr.cfg", {.name = " mixed Case ", .acs = "disgrace "}, {}},
      // Typed umlauts arrive as code page 437 bytes. The name stays so; a path is a name on disk
      // and is written as the file system's bytes, UTF-8.
      {"umlauts",
       "",
       "tavr.cfg",
       {.name = "J\x94rg M\x81ller",
        .bbspath = "/srv/M\x81sik/",
        .output_file = "2 \x94.CTL",
        .upload_path = "c:\\\x84",
        .filebase_path = "\x84/"},
       Answers{.name = "J\x94rg M\x81ller",
               .bbspath = "/srv/M\xC3\xBCsik/",
               .output_file = "2 \xC3\xB6.CTL",
               .upload_path = "c:\\\xC3\xA4",
               .filebase_path = "\xC3\xA4/"}},
      // The hint of the prompt names the file alone: it gets the index 1, so that it reads back
      // as the file FILEAREA.CTL and not as index F of the file LEAREA.CTL.
      {"bare output file",
       "",
       "tavr.cfg",
       {.output_file = "FILEAREA.CTL"},
       Answers{.output_file = "1 FILEAREA.CTL"}},
      {"bare output file with a path",
       "",
       "tavr.cfg",
       {.output_file = "max/F.CTL"},
       Answers{.output_file = "1 max/F.CTL"}},
      {"output file with another index", "", "tavr.cfg", {.output_file = "a F.CTL"}, {}},
      {"another file name with a path", "sub/my.cfg", "sub/my.cfg", {}, {}},
      {"a file name with an umlaut", "\x84.cfg", "\xC3\xA4.cfg", {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::TempDir dir;
    ASSERT_EQ(0, ::mkdir("sub", 0755));
    InstallRun run;
    type_answers(run.term, c.file_name, c.answers);
    EXPECT_EQ(0, run.run().exit_code);
    EXPECT_EQ(expected_file(c.in_file.value_or(c.answers)), read_file_bytes(c.written));
  }
}

// An NG installation's answers give a configuration the check run accepts; it lists the areas of
// the areas.toml by their full names.
TEST_F(InstallRunTest, NgAnswersPassTheCheck) {
  Answers a;
  a.bbspath = "";
  a.version = "NG";
  a.output_file = "areas.toml";
  type_answers(term_, "", a);
  ASSERT_EQ(0, run().exit_code);
  write_file_bytes(
      "areas.toml",
      "[[division]]\nkey = \"games\"\n\n[[area]]\nname = \"dos\"\ndivision = \"games\"\n"
      "download = \"/srv/dos\"\n");
  base::term::ScriptedTerminal term;
  base::term::Console con(term);
  EXPECT_EQ(0, shell::run(std::vector<std::string>{"/check"}, term).exit_code);
  EXPECT_EQ("\xFE 1. FileArea : games.dos", term.row(7));
  EXPECT_EQ("No errors found!", term.row(9));
}

// The bare answer the prompt's hint suggests gives a configuration the check run accepts.
TEST_F(InstallRunTest, BareOutputFileAnswerPassesTheCheck) {
  Answers a;
  a.bbspath = "";
  a.output_file = "FILEAREA.CTL";
  type_answers(term_, "", a);
  ASSERT_EQ(0, run().exit_code);
  write_file_bytes("FILEAREA.CTL", "");
  base::term::ScriptedTerminal term;
  base::term::Console con(term);
  EXPECT_EQ(0, shell::run(std::vector<std::string>{"/check"}, term).exit_code);
  EXPECT_EQ("No errors found!", term.row(9));
}

TEST_F(InstallRunTest, UnsupportedVersionIsWrittenAsThree) {
  for (const std::string version : {"3.xx", " 3", "3 ", "4", "2.xx"}) {
    SCOPED_TRACE(version);
    base::TempDir dir;
    InstallRun run;
    base::term::ScriptedTerminal& term = run.term;
    Answers a;
    a.version = version;
    type_answers(term, "", a);
    EXPECT_EQ(0, run.run().exit_code);
    a.version = "3";
    EXPECT_EQ(expected_file(a), read_file_bytes("tavr.cfg"));
    // The message follows "STANDARD" on the same line and wraps at column 80.
    const std::string line =
        "optional settings                   : STANDARD"
        "ERROR[23]: Your Max version isn't supported by Tavrin! - Setting defaults...";
    EXPECT_EQ(line.substr(0, 80), term.screen().row_text(18));
    EXPECT_EQ(line.substr(80), term.row(19));
    EXPECT_EQ(11, term.screen().cell(47, 18).fg);
    EXPECT_EQ("Writing config file... Done.", term.row(22));
    EXPECT_EQ((std::vector<int>{1000, 3000, 2000}), term.delays());
  }
}

TEST_F(InstallRunTest, AnyKeyButYAbortsWithExitCodeZeroAndWritesNothing) {
  const struct {
    const char* why;
    std::vector<Key> keys;  // the whole script
    std::string file;       // tavr.cfg afterwards ("<missing>" when absent)
    std::string last_row;   // the last text on the screen
  } kCases[] = {
      {"upper-case Y", {Key::character('Y')}, "<missing>", "Aborted by operator!"},
      {"n", {Key::character('n')}, "<missing>", "Aborted by operator!"},
      {"Enter", {Key::kEnter}, "<missing>", "Aborted by operator!"},
      {"an extended key", {Key::kF1}, "<missing>", "Aborted by operator!"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::TempDir dir;
    InstallRun run;
    base::term::ScriptedTerminal& term = run.term;
    for (const Key& k : c.keys) term.type(k);
    EXPECT_EQ(0, run.run().exit_code);
    EXPECT_EQ(c.file, read_file_bytes("tavr.cfg"));
    EXPECT_EQ("", term.row(6));
    EXPECT_EQ(c.last_row, term.row(7));
    EXPECT_EQ(7, term.screen().cell(1, 7).fg);
    EXPECT_EQ(8, term.screen().cursor_y());
  }
}

TEST_F(InstallRunTest, ExistingFileIsNeverTouched) {
  write_file_bytes("tavr.cfg", "NAME old\r\n");
  term_.type("y", Key::kEnter, "more", Key::kEnter);
  EXPECT_EQ(73, run().exit_code);
  EXPECT_EQ("NAME old\r\n", read_file_bytes("tavr.cfg"));
  EXPECT_EQ("", term_.row(9));
  EXPECT_EQ("ERROR[32/0]: config-file already exists!", term_.row(11));
  EXPECT_EQ(7, term_.screen().cell(1, 11).fg);
  EXPECT_EQ(13, term_.screen().cursor_y());
  EXPECT_EQ(5u, term_.keys_left());  // no question was asked
}

TEST_F(InstallRunTest, AnEmptyObligatoryAnswerLeavesNoFile) {
  // Each answer except the BBS path is obligatory.
  std::string Answers::*const kFields[] = {&Answers::name,        &Answers::output_file,
                                           &Answers::upload_path, &Answers::filebase_path,
                                           &Answers::version,     &Answers::acs};
  for (const auto field : kFields) {
    base::TempDir dir;
    InstallRun run;
    base::term::ScriptedTerminal& term = run.term;
    Answers a;
    a.*field = "";
    SCOPED_TRACE(a.name + "|" + a.output_file + "|" + a.version + "|" + a.acs);
    type_answers(term, "", a);
    EXPECT_EQ(65, run.run().exit_code);
    EXPECT_EQ("<missing>", read_file_bytes("tavr.cfg"));
    EXPECT_EQ("optional settings                   : STANDARD", term.row(18));
    EXPECT_EQ("", term.row(19));
    EXPECT_EQ("ERR[00]: ---", term.row(20));
    EXPECT_EQ(7, term.screen().cell(1, 20).fg);
    EXPECT_EQ((std::vector<int>{1000, 3000}), term.delays());

    // Nothing blocks the next install under that name.
    InstallRun again;
    type_answers(again.term, "", Answers{});
    EXPECT_EQ(0, again.run().exit_code);
    EXPECT_EQ(expected_file(Answers{}), read_file_bytes("tavr.cfg"));
  }
}

// A character the screen has no form for would leave another name or path in the file: nothing
// is written, and the reason names the question and the character.
TEST_F(InstallRunTest, ACharacterWithoutACodePage437FormLeavesNoFile) {
  const struct {
    int answer;  // 0: the file name, then the seven questions
    char32_t typed;
    const char* reason;
  } kCases[] = {
      {0, U'\u20AC', "name of config-file: U+20AC has no code page 437 form"},
      {4, U'\u0142', "Upload path: U+0142 has no code page 437 form"},
      {1, U'\U0001F600', "Your name: U+1F600 has no code page 437 form"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    base::TempDir dir;
    InstallRun run;
    base::term::ScriptedTerminal& term = run.term;
    const Answers a;
    const std::string* answers[] = {nullptr,        &a.name,          &a.bbspath, &a.output_file,
                                    &a.upload_path, &a.filebase_path, &a.version, &a.acs};
    term.type("y");
    for (int i = 0; i < 8; ++i) {
      term.type(i == 0 ? std::string() : *answers[i]);
      if (i == c.answer) term.type(Key::foreign(c.typed));
      term.type(Key::kEnter);
    }
    EXPECT_EQ(65, run.run().exit_code);
    EXPECT_EQ("<missing>", read_file_bytes("tavr.cfg"));
    EXPECT_EQ(c.reason, term.row(20));
    EXPECT_EQ("ERR[00]: ---", term.row(21));
  }
}

TEST_F(InstallRunTest, InputEndingHalfwayLeavesNoFile) {
  term_.type("y", Key::kEnter, "Sysop", Key::kEnter);
  const Outcome out = run();
  EXPECT_EQ(1, out.exit_code);
  EXPECT_EQ("<missing>", read_file_bytes("tavr.cfg"));
  EXPECT_TRUE(std::filesystem::is_empty("."));  // no temporary file either
}

// A terminal that makes the configuration file while the questions are asked: another sysop's
// install run, or an editor, finished first.
class FileAppearsMeanwhile : public base::term::ScriptedTerminal {
 public:
  std::optional<Key> read_key() override {
    if (++reads_ == 5) write_file_bytes("tavr.cfg", "NAME other\n");
    return ScriptedTerminal::read_key();
  }

 private:
  int reads_ = 0;
};

TEST_F(InstallRunTest, AFileMadeMeanwhileIsNeverOverwritten) {
  FileAppearsMeanwhile term;
  base::term::Console con(term);
  type_answers(term, "", Answers{});
  RunContext context{con, parse_command_line({"/i"})};
  EXPECT_EQ(73, run_to_end(con, [&] { run_install(context); }).exit_code);
  EXPECT_EQ("NAME other\n", read_file_bytes("tavr.cfg"));
  EXPECT_EQ("Writing config file...", term.row(20));
  EXPECT_EQ("ERROR[32/0]: config-file already exists!", term.row(22));
  EXPECT_EQ((std::vector<int>{1000, 3000}), term.delays());
  EXPECT_EQ(0u, term.keys_left());
}

}  // namespace
}  // namespace shell
