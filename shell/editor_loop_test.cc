// The area editor's start-up, its status texts and pauses, the frame, and the ways a run ends.
#include <filesystem>
#include <string>
#include <vector>

#include "base/term/key.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::term::Key;

const std::string kTwoAreas = crlf({"% two areas", "", "FileArea Old", "    ACS       Sysop",
                                    "End FileArea", "", "FileArea Older", "End FileArea", ""});

const std::string kGamesBlock =
    crlf({"FileArea Games", "    ACS       Sysop", "    Desc      DOS games",
          "    Download  c:\\files\\games", "    Upload    U:\\UP\\", "End FileArea", ""});

class EditorRunTest : public EditorTest {};

// One whole run: start-up, one area, "0". The screen at the last pause is the golden screen of
// the frame with a finished cycle in the work window.
TEST_F(EditorRunTest, SingleFileRunShowsFrameStatusTextsAndPausesInOrder) {
  write_config();
  base::write_file_bytes("FILEAREA.CTL", kTwoAreas);
  term_.type(Key::kEnter, "Games", Key::kEnter, "DOS games", Key::kEnter, "c:\\files\\games",
             Key::kEnter, "0");

  const Outcome out = run_editor_with();

  EXPECT_EQ(0, out.exit_code);
  EXPECT_EQ(std::vector<int>({1000, 900, 900, 900, 1000, 900, 50, 50, 100, 1200, 2000, 1600}),
            delays());

  // The status row at every pause, with its colour and the width it was padded to: the padding
  // blanks carry the text's colour, the cell behind them still the colour of the text before.
  const struct {
    std::string status;
    int colour;
    int width;
  } kStatus[] = {
      {"Welcome to Quorvel (Tavrin) !", 15, 67},
      {"Welcome to Quorvel (Tavrin) !", 15, 67},
      {"\xFE Accessing TAVR.CFG ! Please wait ...", 12, 60},
      {"\xFE Reading TAVR.CFG ...", 12, 60},
      {"\xFE Checking / Accessing files ...", 12, 60},
      {"\xFE Tavrin is reading your FILEAREA.CTL now. - Please wait ...", 12, 61},
      // A short name with its 39 blanks leaves the end of the longer text before it.
      {"\xFE 1. FileArea : Old" + std::string(39, ' ') + "..", 12, 0},
      {"\xFE 2. FileArea : Older", 12, 0},
      {"\xFE 2. FileArea : Older", 12, 0},
      {"\xFE Your BBS (Maximus) version: [3.xx or newer]", 12, 0},
      // A CR LF control file, as DOS left it, is named once before the start prompt.
      {"FILEAREA.CTL has CR LF line ends: Maximus for Linux misreads them", 12, 79},
      {"Thanks for using Tavrin {Quorvel}!", 14, 59},
  };
  const auto& shots = term_.shots();
  ASSERT_EQ(std::size(kStatus), shots.size());
  for (std::size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(i);
    const base::term::Screen& screen = shots[i].screen;
    EXPECT_EQ(kStatus[i].status, shots[i].row(16));
    EXPECT_EQ(kStatus[i].colour, screen.cell(1, 16).fg);
    if (kStatus[i].width != 0) {
      EXPECT_EQ(kStatus[i].colour, screen.cell(kStatus[i].width, 16).fg);
      EXPECT_NE(kStatus[i].colour, screen.cell(kStatus[i].width + 1, 16).fg);
    }
  }
  // The notice is longer than the status row: its hint stands on the frame's line for the pause.
  EXPECT_EQ("(see tavrin /verify)" + std::string(59, '\xC4'), shots[10].row(17));
  EXPECT_EQ(12, shots[10].screen.cell(1, 17).fg);
  // The version line is written as it is: the label and 15 blanks, nothing more.
  EXPECT_EQ(61, shots[9].screen.cursor_x());
  EXPECT_EQ(13, shots[9].screen.cell(31, 16).fg);  // the version label

  // The prompts: the start prompt, then the next prompt after the cycle.
  const auto& keys = term_.key_reads();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ("Press [ENTER] for start or [0] for end", keys.front().status);
  EXPECT_EQ(64, keys.front().x);
  EXPECT_EQ(7, keys.front().status_colour);
  EXPECT_EQ("Press [ENTER] for start or [0] for end !", keys.back().status);
  EXPECT_EQ(61, keys.back().x);

  const RecordingTerminal::Shot& last = shots.back();
  // clang-format off
  const std::vector<std::string> kGolden = {
      std::string("Tavrin {Quorvel} ") + base::kVersion,
      base::kNotice,
      std::string(79, '\xCD'),
      "Name of filearea (short!) : Games",
      "Description               : DOS games",
      "Download directory        : c:\\files\\games",
      "",
      "Writing filearea ...",
      "",
      "Done!",
      "Full name on the BBS      : Games",
      "", "", "",
      "\xC4status:" + std::string(71, '\xC4'),
      "Thanks for using Tavrin {Quorvel}!",
      std::string(79, '\xC4'),
      "", "", "", "", "", "", "", "",
  };
  // clang-format on
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(kGolden[y - 1], last.row(y)) << "row " << y;

  const auto fg = [&](int x, int y) { return int{last.screen.cell(x, y).fg}; };
  const auto bg = [&](int x, int y) { return int{last.screen.cell(x, y).bg}; };
  for (int x = 1; x <= 79; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(11, fg(x, 1));
    EXPECT_EQ(1, bg(x, 1));
    EXPECT_EQ(11, fg(x, 2));
    EXPECT_EQ(1, bg(x, 2));
    EXPECT_EQ(15, fg(x, 3));
    EXPECT_EQ(0, bg(x, 3));
    EXPECT_EQ(x >= 2 && x <= 8 ? 7 : 15, fg(x, 15));
    EXPECT_EQ(15, fg(x, 17));
  }
  EXPECT_EQ(0, bg(80, 1));   // the title bar is 79 wide
  EXPECT_EQ(15, fg(1, 4));   // prompt
  EXPECT_EQ(13, fg(29, 4));  // answer
  EXPECT_EQ(14, fg(1, 8));   // "Writing filearea ..."
  EXPECT_EQ(13, fg(1, 10));  // "Done!"
  EXPECT_EQ(15, fg(1, 11));  // the full name's prompt
  EXPECT_EQ(10, fg(29, 11));

  EXPECT_EQ(kTwoAreas + kGamesBlock, base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(kLogBanner + lf({"name of filearea: Games (DOS games) [PATH: C:\\FILES\\GAMES]"}),
            base::read_file_bytes("tavrin.log"));

  // The stop screen of a normal end.
  EXPECT_EQ("PROGRAMM STOPPED!", row(1));
  EXPECT_EQ("ERR-CODE[]: NONE \xCD\xCD> OK!", row(3));
  EXPECT_EQ("PRG-LOG   : ---", row(4));
}

TEST_F(EditorRunTest, ZeroAtTheStartPromptEndsWithoutACycle) {
  write_config();
  base::write_file_bytes("FILEAREA.CTL", kTwoAreas);
  term_.type("0");

  const Outcome out = run_editor_with();

  EXPECT_EQ(0, out.exit_code);
  EXPECT_EQ(std::vector<int>({1000, 900, 900, 900, 1000, 900, 50, 50, 100, 1200, 2000, 1600}),
            delays());
  const RecordingTerminal::Shot& bye = term_.shots().back();
  EXPECT_EQ("Thanks for using Quorvel!", bye.row(16));
  EXPECT_EQ(14, bye.screen.cell(1, 16).fg);
  EXPECT_EQ(63, bye.screen.cursor_x());
  EXPECT_EQ("", bye.row(4));  // no cycle: the work window stays empty
  EXPECT_EQ("PROGRAMM STOPPED!", row(1));
  EXPECT_EQ("ERR-CODE[]: NONE \xCD\xCD> OK!", row(3));
  EXPECT_EQ(kTwoAreas, base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
}

// The listing depends on CHECK_FCTL (on when the line is missing) and on what the control file
// holds; the version line turns green when the listing found no area.
TEST_F(EditorRunTest, StartUpListsAreasOnlyWithCheckFctl) {
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::string ctl;
    std::vector<int> delays;
    int version_colour;
  } kCases[] = {
      // The last pause but one is the notice of the CR LF control file.
      {"no CHECK_FCTL line",
       {},
       kTwoAreas,
       {1000, 900, 900, 900, 1000, 900, 50, 50, 100, 1200, 2000, 1600},
       12},
      {"CHECK_FCTL YES",
       {"CHECK_FCTL YES"},
       kTwoAreas,
       {1000, 900, 900, 900, 1000, 900, 50, 50, 100, 1200, 2000, 1600},
       12},
      {"CHECK_FCTL NO",
       {"CHECK_FCTL NO"},
       kTwoAreas,
       {1000, 900, 900, 900, 1000, 1200, 2000, 1600},
       12},
      {"no area in the file", {}, "", {1000, 900, 900, 900, 1000, 900, 500, 100, 1200, 1600}, 10},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    RecordingTerminal& term = run.term;
    EXPECT_EQ(0, run.run_cycles(c.extra, c.ctl, {}));

    EXPECT_EQ(c.delays, term.delays());
    const RecordingTerminal::Shot& version = term.shot(1200);
    EXPECT_EQ("\xFE Your BBS (Maximus) version: [3.xx or newer]", version.row(16));
    EXPECT_EQ(c.version_colour, version.screen.cell(1, 16).fg);
    EXPECT_EQ(13, version.screen.cell(31, 16).fg);
  }
}

TEST_F(EditorRunTest, VersionTwoShowsItsLabel) {
  write_config({"VERSION 2", "CHECK_FCTL NO"});
  base::write_file_bytes("FILEAREA.CTL", "");
  term_.type("0");
  run_editor_with();
  EXPECT_EQ("\xFE Your BBS (Maximus) version: [1.xx/2.xx]", term_.shot(1200).row(16));
}

// The configuration name comes from either parameter as "/cfg=<file>"; the create switch is
// passed over, and the second parameter wins.
TEST_F(EditorRunTest, TakesTheConfigurationNameFromEitherParameter) {
  const struct {
    std::vector<std::string> args;
    std::string config_file;
  } kCases[] = {
      {{}, "tavr.cfg"},
      {{"/cfg=my.cfg"}, "my.cfg"},
      {{"-CFG=sub/other.cfg"}, "sub/other.cfg"},
      {{"/cf"}, "tavr.cfg"},
      {{"-CF", "/cfg=b.cfg"}, "b.cfg"},
      {{"/cfg=a.cfg", "/cfg=b.cfg"}, "b.cfg"},
      {{"/cfg=a.cfg", "-cf"}, "a.cfg"},
      {{"/cf", "x"}, ""},  // a stray second parameter of five characters or fewer
      {{"/cfg="}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(c.config_file, editor_config_file(parse_command_line(c.args)));

    // No configuration file exists here, so every run is refused when the name has been taken.
    EditorRun run;
    EXPECT_EQ(66, run.run(c.args).exit_code);
    EXPECT_EQ("ERR-CODE[]: 000", run.term.row(3));
    EXPECT_EQ("PRG-LOG   : No config-file found! [" + c.config_file + "]", run.term.row(4));
  }
}

TEST_F(EditorRunTest, ReadsTheNamedConfigurationAndNotTavrCfg) {
  write_config({"VERSION 2", "CHECK_FCTL NO"}, "1 FILEAREA.CTL", "other.cfg");
  base::write_file_bytes("FILEAREA.CTL", "");
  term_.type("0");
  EXPECT_EQ(0, run_editor_with({"/cfg=other.cfg"}).exit_code);
  EXPECT_EQ("\xFE Your BBS (Maximus) version: [1.xx/2.xx]", term_.shot(1200).row(16));
  EXPECT_EQ("ERR-CODE[]: NONE \xCD\xCD> OK!", row(3));
}

// A configuration error stops the run before the access test: the control file is not touched.
TEST_F(EditorRunTest, ConfigurationErrorStopsBeforeTheControlFileIsOpened) {
  write_config({"VERSION 4"});
  base::write_file_bytes("FILEAREA.CTL", std::string("Old\r\n\x1A", 6));
  EXPECT_EQ(78, run_editor_with().exit_code);
  EXPECT_EQ("ERR-CODE[]: ?77", row(3));
  EXPECT_EQ(std::string("Old\r\n\x1A", 6), base::read_file_bytes("FILEAREA.CTL"));
}

// BBSPATH is cleared after the name is taken and then comes only from the configuration.
TEST_F(EditorRunTest, ControlFileLiesUnderTheBbsPath) {
  write_config({"BBSPATH bbs/", "CHECK_FCTL NO"});
  std::filesystem::create_directory("bbs");
  base::write_file_bytes("bbs/FILEAREA.CTL", "");
  term_.type(Key::kEnter, "Games", Key::kEnter, "DOS games", Key::kEnter, "c:\\files\\games",
             Key::kEnter, "0");
  EXPECT_EQ(0, run_editor_with().exit_code);
  EXPECT_EQ(lf({"FileArea Games", "    ACS       Sysop", "    Desc      DOS games",
                "    Download  c:\\files\\games", "    Upload    U:\\UP\\", "End FileArea", ""}),
            base::read_file_bytes("bbs/FILEAREA.CTL"));
  EXPECT_EQ("<missing>", base::read_file_bytes("FILEAREA.CTL"));
}

}  // namespace
}  // namespace shell
