// Every way a run on the screen ends, with the exit code a script or cron job sees: 0 only where
// the run did what was asked or the operator chose to end it, a code of its own for each kind of
// refusal. The runs go through the entry as the command line starts them.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/term/key.h"
#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::term::Key;

const std::string kValid = lf(
    {"NAME Sysop", "OUTPUT_FILE 1 FILEAREA.CTL", "FILEBASE_PATH f/", "VERSION 3", "CHECK_FCTL NO"});

struct End {
  const char* why;
  std::vector<std::string> args;
  std::string config;     // tavr.cfg; "-" for none
  bool control_file;      // FILEAREA.CTL exists
  std::vector<Key> keys;  // typed in order
  int exit_code;
  int row;  // a row of the last screen that shows which end it was
  std::string text;
};

std::vector<Key> keys_of(const std::string& text) {
  std::vector<Key> keys;
  for (const char c : text)
    keys.push_back(c == '\n' ? Key::kEnter : Key::character(static_cast<std::uint8_t>(c)));
  return keys;
}

// The install run's answers: "y", ENTER for tavr.cfg, then the seven answers.
std::vector<Key> install_keys(const std::string& name) {
  return keys_of("y\n" + name + "\n\n1 FILEAREA.CTL\nu/\nf/\n3\nSysop\n");
}

TEST(ExitCode, EachEndHasItsCode) {
  const End kEnds[] = {
      // Done as asked, or ended by the operator.
      {"help screen", {"/?"}, "-", false, {}, 0, 4, "parameters:"},
      {"\"0\" at the editor's start prompt",
       {},
       kValid,
       true,
       keys_of("0"),
       0,
       3,
       "ERR-CODE[]: NONE \xCD\xCD> OK!"},
      {"check without errors", {"/check"}, kValid, true, {}, 0, 8, "No errors found!"},
      {"install run written",
       {"/i"},
       "-",
       false,
       install_keys("Sysop"),
       0,
       20,
       "Writing config file... Done."},
      {"install run aborted by the operator",
       {"/i"},
       "-",
       false,
       keys_of("n"),
       0,
       7,
       "Aborted by operator!"},
      // Refusals.
      {"parameter error",
       {"/checkx"},
       kValid,
       true,
       {},
       64,
       4,
       "\xFE ERROR[54]: parameter error! - Please check your settings ..."},
      {"install run: an obligatory answer empty",
       {"/i"},
       "-",
       false,
       install_keys(""),
       65,
       20,
       "ERR[00]: ---"},
      {"install run: the configuration exists",
       {"/i"},
       kValid,
       false,
       keys_of("y\n"),
       73,
       11,
       "ERROR[32/0]: config-file already exists!"},
      {"editor: no configuration", {}, "-", true, {}, 66, 3, "ERR-CODE[]: 000"},
      {"check: no configuration", {"/check"}, "-", true, {}, 66, 3, "ERR-CODE[]: 000"},
      {"check: no output file", {"/check"}, lf({"NAME Sysop"}), true, {}, 78, 3, "ERR-CODE[]: 054"},
      {"check: no name",
       {"/check"},
       lf({"OUTPUT_FILE 1 FILEAREA.CTL"}),
       true,
       {},
       78,
       3,
       "ERR-CODE[]: 088"},
      {"check: unsupported version",
       {"/check"},
       kValid + "VERSION 9\n",
       true,
       {},
       78,
       3,
       "ERR-CODE[]: ?77"},
      {"check: no filebase path",
       {"/check"},
       kValid + "FILEBASE_PATH\n",
       true,
       {},
       78,
       3,
       "ERR-CODE[]: 023"},
      {"check: no control file", {"/check"}, kValid, false, {}, 66, 3, "ERR-CODE[]: 011"},
      {"editor: no control file", {}, kValid, false, {}, 66, 3, "ERR-CODE[]: 011"},
      // Nobody left to answer.
      {"keyboard input ended",
       {},
       kValid,
       true,
       {},
       1,
       16,
       "Press [ENTER] for start or [0] for end"},
  };
  for (const End& e : kEnds) {
    SCOPED_TRACE(e.why);
    base::TempDir dir;
    if (e.config != "-") base::write_file_bytes("tavr.cfg", e.config);
    if (e.control_file) base::write_file_bytes("FILEAREA.CTL", "");
    base::term::ScriptedTerminal term;
    for (const Key& k : e.keys) term.type(k);
    const Outcome out = run(e.args, term);
    EXPECT_EQ(e.exit_code, out.exit_code);
    EXPECT_EQ(e.text, term.row(e.row));
    // The stop screen's error level is the exit code.
    if (term.row(1) == "PROGRAMM STOPPED!") {
      EXPECT_EQ("ERR-LEVEL : " + std::to_string(e.exit_code), term.row(2));
    }
  }
}

// A write-protected control file is refused with error 5; the runtime error line names no file,
// the cause line after it does, and says why.
TEST(ExitCode, WriteProtectedControlFileEndsWithItsCauseLine) {
  base::TempDir dir;
  ASSERT_EQ(0, ::mkdir("bbs", 0755));
  base::write_file_bytes("tavr.cfg", kValid + "BBSPATH bbs/\n");
  base::write_file_bytes("bbs/FILEAREA.CTL", "");
  ASSERT_EQ(0, ::chmod("bbs/FILEAREA.CTL", 0444));
  base::term::ScriptedTerminal term;
  const Outcome out = run({}, term);
  EXPECT_EQ(5, out.exit_code);
  // Root could write it and is refused by Tavrin's own rule; anyone else by the system.
  const std::string cause = ::geteuid() == 0
                                ? "write-protected (mode 0444) - Tavrin leaves it as it is"
                                : "Permission denied";
  EXPECT_EQ("Runtime error 5 at 00010030.\r\nTavrin: bbs/FILEAREA.CTL: " + cause +
                " (opening to write)\r\n",
            out.error_line);
  EXPECT_EQ("\xFE Checking / Accessing files ...", term.row(kStatusRow));
}

}  // namespace
}  // namespace shell
