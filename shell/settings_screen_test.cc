#include "shell/settings_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "shell/program_end.h"
#include "shell/run.h"
#include "shell/screen_layout.h"

namespace shell {
namespace {

using base::write_file_bytes;

const std::string kValid =
    "NAME Sysop\r\nBBSPATH \r\nOUTPUT_FILE 1 FILEAREA.CTL\r\nFILEBASE_PATH c:\\files\\\r\nVERSION "
    "3\r\n";

// The rows of the editor (the status line) and of the check run.
const SettingsRows kEditorRows{kStatusRow, true};
const SettingsRows kCheckRows{kCheckMessageRow, false};

// One reading of the settings on a terminal of its own; a refusal is noted with the screen and
// the cursor as the reader left them, before the stop screen covered them.
struct Session {
  Outcome run(SettingsRows rows, bool create_switch = false) {
    return run_to_end(con, [&] {
      try {
        settings = load_settings(con, "tavr.cfg", config::Settings{}, create_switch, rows);
      } catch (const StopRequest&) {
        before = term.rows();
        x = con.screen().cursor_x();
        y = con.screen().cursor_y();
        colour = con.screen().text_color();
        throw;
      }
    });
  }
  // Row `n` (from 1) of the screen at the moment of the refusal.
  std::string before_row(int n) const {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = before.find('\n', start) + 1;
    return before.substr(start, before.find('\n', start) - start);
  }

  base::term::ScriptedTerminal term;
  base::term::Console con{term};
  config::Settings settings;
  std::string before;
  int x = 0, y = 0, colour = 0;
};

class SettingsScreenTest : public testing::Test {
 protected:
  base::TempDir dir_;
};

// A refusal ends at the stop screen with its code; once the file was read, the cursor stood at
// the start of the message row in yellow, on the editor's status row or the check run's row 6.
TEST_F(SettingsScreenTest, RefusalEndsAtTheStopScreen) {
  const struct {
    const char* why;
    std::string bytes;  // "-" for no configuration file
    std::string code;
    std::string message;
    int exit_code;
  } kCases[] = {
      {"no configuration file", "-", "000", "No config-file found! [tavr.cfg]", 66},
      {"no output file", "NAME n\r\n", "054", "Can't find output-file", 78},
      {"no filebase path", "OUTPUT_FILE 1 FILEAREA.CTL\r\nNAME n\r\nVERSION 2\r\n", "023",
       "No filebase-path found!", 78},
  };
  for (const SettingsRows rows : {kEditorRows, kCheckRows}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.why) + (rows.hint_on_own_row ? " (editor)" : " (check run)"));
      base::TempDir dir;
      if (c.bytes != "-") write_file_bytes("tavr.cfg", c.bytes);
      write_file_bytes("FILEAREA.CTL", "");
      Session s;
      const Outcome out = s.run(rows);
      EXPECT_EQ(c.exit_code, out.exit_code);
      EXPECT_EQ("", out.error_line);
      EXPECT_EQ("PROGRAMM STOPPED!", s.term.row(1));
      EXPECT_EQ("ERR-CODE[]: " + c.code, s.term.row(3));
      EXPECT_EQ("PRG-LOG   : " + c.message, s.term.row(4));
      if (c.code != "000") {
        EXPECT_EQ(1, s.x);
        EXPECT_EQ(rows.message_row, s.y);
        EXPECT_EQ(kYellow, s.colour);
      } else {
        // Nothing was read: the screen was left as it was.
        EXPECT_EQ(1, s.y);
      }
      EXPECT_TRUE(s.term.delays().empty());
    }
  }
}

TEST_F(SettingsScreenTest, UnsupportedVersionShowsTwoTextsThenStops) {
  const std::string kFirst = "Your Max(/2) version isn't supported by Tavrin yet!";
  const std::string kSecond = "Please use Max(/2) 2.xx or 3.xx or a newer version of Tavrin !";
  for (const SettingsRows rows : {kEditorRows, kCheckRows}) {
    SCOPED_TRACE(rows.hint_on_own_row ? "editor" : "check run");
    write_file_bytes("tavr.cfg",
                     "NAME n\r\nOUTPUT_FILE 1 FILEAREA.CTL\r\nFILEBASE_PATH f\r\nVERSION 4\r\n");
    write_file_bytes("FILEAREA.CTL", "");
    Session s;
    EXPECT_EQ(78, s.run(rows).exit_code);
    EXPECT_EQ("ERR-CODE[]: ?77", s.term.row(3));
    EXPECT_EQ("PRG-LOG   : Your Maximus version isn't supported by Tavrin yet! (config-error?)",
              s.term.row(4));
    EXPECT_EQ((std::vector<int>{2500, 1000}), s.term.delays());
    if (!rows.hint_on_own_row) {
      // The second text follows the first on row 6 and runs on into row 7.
      EXPECT_EQ((kFirst + kSecond).substr(0, 80), s.before_row(6));
      EXPECT_EQ((kFirst + kSecond).substr(80), s.before_row(7));
      EXPECT_EQ("", s.before_row(16));
    } else {
      EXPECT_EQ(kFirst, s.before_row(16));
      EXPECT_EQ(kSecond, s.before_row(19));
      EXPECT_EQ("", s.before_row(6));
    }
    EXPECT_EQ(1, s.x);
    EXPECT_EQ(20, s.y);
    EXPECT_EQ(kLightGrey, s.colour);
  }
}

TEST_F(SettingsScreenTest, AcceptedFileLeavesCursorAndColourForTheCaller) {
  write_file_bytes("tavr.cfg", kValid);
  write_file_bytes("FILEAREA.CTL", "x");
  for (const SettingsRows rows : {kEditorRows, kCheckRows}) {
    Session s;
    EXPECT_EQ(0, s.run(rows).exit_code);
    EXPECT_EQ("Sysop", s.settings.name);
    EXPECT_EQ(1, s.term.screen().cursor_x());
    EXPECT_EQ(rows.message_row, s.term.screen().cursor_y());
    EXPECT_EQ(kYellow, s.con.screen().text_color());
    EXPECT_EQ(std::string(24, '\n'), s.term.rows());
    EXPECT_TRUE(s.term.delays().empty());
  }
}

TEST_F(SettingsScreenTest, CreateSwitchMakesTheMissingControlFile) {
  write_file_bytes("tavr.cfg", kValid);
  Session without;
  EXPECT_EQ(66, without.run(kEditorRows).exit_code);
  EXPECT_EQ("ERR-CODE[]: 011", without.term.row(3));
  EXPECT_EQ("PRG-LOG   : Can't find output-file! [FILEAREA.CTL]", without.term.row(4));
  Session with;
  EXPECT_EQ(0, with.run(kEditorRows, true).exit_code);
  EXPECT_EQ("", base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ("", with.term.row(1));
}

}  // namespace
}  // namespace shell
