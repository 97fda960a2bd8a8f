// The area editor's creation cycle: which questions the settings ask, the refusals, the writer
// chosen by version and division support, the log line, and what lives across cycles.
#include <string>
#include <vector>

#include "base/term/key.h"
#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::term::Key;

const std::string kDivisions =
    crlf({"% areas", "", "FileDivisionBegin games Demo games.bbs Games", "", "FileArea games.dos",
          "End FileArea", "", "FileDivisionEnd"});
const std::string kBackupLine =
    "%backup-file created by Tavrin V1.20.\xE1"
    "4 for OS/2";
const std::string kRefusal = "Can't create filearea. - input procedure failed!";

class EditorCycleTest : public EditorTest {};

// The settings decide the questions, and the version and division support the block and where
// it goes; every case ends with "0" after its one area.
TEST_F(EditorCycleTest, FormAsksWhatTheSettingsSayAndTheWriterFitsTheVersion) {
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::string ctl_before;
    std::vector<std::string> answers;
    std::vector<std::string> rows;  // the work window from row 4 at the end of the cycle
    std::string ctl_after;
    std::string backup;
  } kCases[] = {
      {"3.xx appended, nothing optional asked",
       {},
       kDivisions,
       {"Games", "DOS games", "c:\\files\\games"},
       {"Name of filearea (short!) : Games", "Description               : DOS games",
        "Download directory        : c:\\files\\games", "", "Writing filearea ...", "", "Done!",
        "Full name on the BBS      : Games"},
       kDivisions +
           crlf({"FileArea Games", "    ACS       Sysop", "    Desc      DOS games",
                 "    Download  c:\\files\\games", "    Upload    U:\\UP\\", "End FileArea", ""}),
       "<missing>"},
      {"2.xx appended with file list and upload asked, file base added",
       {"VERSION 2", "ASK_FL_PATH YES", "ASK_UL_PATH yes", "ADD_FB_PATH YES"},
       "",
       {"Games", "DOS games", "GAMES", "L:\\games.bbs", "U:\\GAMES\\"},
       {"Name of filearea (short!) : Games", "Description               : DOS games",
        "Download directory        : GAMES", "Filelist-path             : L:\\games.bbs",
        "Upload-path               : U:\\GAMES\\", "", "Writing filearea ...", "", "Done!",
        "Full name on the BBS      : Games"},
       lf({"Area Games", "  FileAccess   Sysop", "  FileInfo     DOS games",
           "  Download     D:\\FILES\\GAMES", "  Filelist     L:\\games.bbs",
           "  Upload       U:\\GAMES\\", "End Area", ""}),
       "<missing>"},
      {"3.xx inserted into its division, every question asked",
       {"FD-SUPPORT YES", "ASK_ACS YES", "ASK_FL_PATH YES", "ASK_UL_PATH YES"},
       kDivisions,
       {"GAMES", "Guest", "new", "New games", "n:\\new", "n:\\new\\files.bbs", "n:\\up"},
       // Eleven rows of form and result fill the work window, so the line end behind "Done!"
       // scrolls it; the full name, in the form's columns, takes the row it made.
       {"ACS (Level)               : Guest", "Name of filearea (short!) : new",
        "Description               : New games", "Download directory        : n:\\new",
        "Filelist-path             : n:\\new\\files.bbs", "Upload-path               : n:\\up", "",
        "Writing filearea ...", "", "Done!", "Full name on the BBS      : games.new"},
       crlf({"% areas", "", "FileDivisionBegin games Demo games.bbs Games", "FileArea new",
             "    ACS       Guest", "    Desc      New games", "    Download  n:\\new",
             "    Filelist  n:\\new\\files.bbs", "    Upload    n:\\up", "End FileArea", "", "",
             "FileArea games.dos", "End FileArea", "", "FileDivisionEnd"}),
       kDivisions + crlf({"", kBackupLine})},
      {"3.xx at the top level on purpose: the block goes to the end, outside the divisions",
       {"FD-SUPPORT YES"},
       kDivisions,
       {".", "Tools", "Tools", "t:\\"},
       {"Name of filedivision      : .", "Name of filearea (short!) : Tools",
        "Description               : Tools", "Download directory        : t:\\", "",
        "Writing filearea ...", "", "Done!", "Full name on the BBS      : Tools"},
       kDivisions + crlf({"FileArea Tools", "    ACS       Sysop", "    Desc      Tools",
                          "    Download  t:\\", "    Upload    U:\\UP\\", "End FileArea", ""}),
       kDivisions + crlf({"", kBackupLine})},
      {"access level asked and left empty: accepted with an empty level",
       {"ASK_ACS YES"},
       "",
       {"", "Games", "", "g"},
       {"ACS (Level)               :", "Name of filearea (short!) : Games",
        "Description               :", "Download directory        : g", "", "Writing filearea ...",
        "", "Done!", "Full name on the BBS      : Games"},
       lf({"FileArea Games", "    ACS       ", "    Desc      ", "    Download  g",
           "    Upload    U:\\UP\\", "End FileArea", ""}),
       "<missing>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    RecordingTerminal& term = run.term;
    EXPECT_EQ(0, run.run_cycles(c.extra, c.ctl_before, {c.answers}));

    const RecordingTerminal::Shot& end = term.shot(1600);
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(c.rows[i], end.row(4 + static_cast<int>(i)));
    EXPECT_EQ(c.ctl_after, base::read_file_bytes("FILEAREA.CTL"));
    EXPECT_EQ(c.backup, base::read_file_bytes("tavr.$$$"));
    EXPECT_EQ("ERR-CODE[]: NONE \xCD\xCD> OK!", term.row(3));
  }
}

// A refused area writes and logs nothing, says why on the line below, and the next prompt
// follows the refusal.
TEST_F(EditorCycleTest, IncompleteAreasAreRefused) {
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::vector<std::string> answers;
    std::string first_prompt;
    std::string reason;
  } kCases[] = {
      {"empty name",
       {},
       {"", "DOS games", "c:\\g"},
       "Name of filearea (short!) :",
       "name: empty - every area needs one"},
      {"empty download directory",
       {},
       {"Games", "DOS games", ""},
       "Name of filearea (short!) : Games",
       "download directory: empty - every area needs one"},
      // The division is asked only for 3.xx, so with 2.xx every area is refused.
      {"division support with version 2",
       {"FD-SUPPORT YES", "VERSION 2"},
       {"Games", "DOS games", "c:\\g"},
       "Name of filearea (short!) : Games",
       "FD-SUPPORT YES needs VERSION 3 - a 2.xx file has no divisions"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    RecordingTerminal& term = run.term;
    EXPECT_EQ(0, run.run_cycles(c.extra, kDivisions, {c.answers}));

    const std::vector<int>& d = term.delays();
    ASSERT_GE(d.size(), 3u);
    // The control file is CR LF: its notice comes before the start prompt.
    EXPECT_EQ(std::vector<int>({2000, 650, 1600}), std::vector<int>(d.end() - 3, d.end()));
    const RecordingTerminal::Shot& refused = term.shot(650);
    const int refusal_row = 4 + static_cast<int>(c.answers.size()) + 1;
    EXPECT_EQ(c.first_prompt, refused.row(4));
    EXPECT_EQ("", refused.row(refusal_row - 1));
    EXPECT_EQ(kRefusal, refused.row(refusal_row));
    EXPECT_EQ(12, refused.screen.cell(1, refusal_row).fg);
    EXPECT_EQ(c.reason, refused.row(refusal_row + 1));
    EXPECT_EQ(14, refused.screen.cell(1, refusal_row + 1).fg);
    EXPECT_EQ("Press [ENTER] for start or [0] for end !", term.key_reads().back().status);
    EXPECT_EQ(kDivisions, base::read_file_bytes("FILEAREA.CTL"));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavr.$$$"));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
  }
}

// A character the code page 437 screen cannot take is not dropped in silence: the area is refused
// with the character named (it cannot be shown), whichever field it was typed into.
TEST_F(EditorCycleTest, ACharacterWithoutACodePage437FormIsNamed) {
  const struct {
    const char* what;
    std::string file;
    std::size_t field;  // the answer the character is typed into, from 0
    char32_t typed;
    std::string reason;
  } kCases[] = {
      {"the description", "FILEAREA.CTL", 1, U'\u20AC',
       "description: U+20AC has no code page 437 form"},
      {"the download directory", "FILEAREA.CTL", 2, U'\u0142',
       "download directory: U+0142 has no code page 437 form"},
      {"an NG name", "areas.toml", 1, U'\U0001F600', "name: U+1F600 has no code page 437 form"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    write_config({"CHECK_FCTL NO"}, "1 " + c.file);
    const bool ng = c.file == "areas.toml";
    base::write_file_bytes(c.file, "");
    std::vector<std::string> answers = {"Games", "Spiele f\x81r 5 ", "/g/"};
    if (ng) answers.insert(answers.begin(), ".");
    run.term.type(base::term::Key::kEnter);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      run.term.type(answers[i]);
      if (i == c.field) run.term.type(base::term::Key::foreign(c.typed));
      run.term.type(base::term::Key::kEnter);
    }
    run.term.type("0");
    EXPECT_EQ(0, run.run().exit_code);
    const RecordingTerminal::Shot& refused = run.term.shot(650);
    const int refusal_row = 4 + static_cast<int>(answers.size()) + 1;
    EXPECT_EQ(kRefusal, refused.row(refusal_row));
    EXPECT_EQ(c.reason, refused.row(refusal_row + 1));
    EXPECT_EQ("", base::read_file_bytes(c.file));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
  }
}

// While the form is open the status line says what Escape does. Escape clears a line with text,
// and on an empty line leaves the form: nothing written or logged, the work window cleared, the
// next prompt; the next cycle asks every field again.
TEST_F(EditorCycleTest, EscapeOnAnEmptyLineLeavesTheForm) {
  write_config({"CHECK_FCTL NO"});
  base::write_file_bytes("FILEAREA.CTL", "");
  term_.type(base::term::Key::kEnter, "Games", base::term::Key::kEnter, "typo",
             base::term::Key::kEscape, base::term::Key::kEscape);
  type_cycle({"Tools", "T", "/t/"});
  term_.type("0");

  EXPECT_EQ(0, run_editor_with().exit_code);

  const auto& keys = term_.key_reads();
  const std::string kHint = "[ESC] clears a line - on an empty line it leaves the form";
  // The start prompt, then "Games", ENTER, "typo" and two Escapes read in the form.
  ASSERT_GT(keys.size(), 13u);
  for (std::size_t i = 1; i <= 12; ++i) EXPECT_EQ(kHint, keys[i].status) << i;
  EXPECT_EQ(7, keys[1].status_colour);
  EXPECT_EQ("Press [ENTER] for start or [0] for end !", keys[13].status);
  // Left with nothing on the screen of the work window (the pause behind the next prompt).
  for (int y = 4; y <= 14; ++y) EXPECT_EQ("", term_.shot(200).row(y)) << y;
  EXPECT_EQ(lf({"FileArea Tools", "    ACS       Sysop", "    Desc      T", "    Download  /t/",
                "    Upload    U:\\UP\\", "End FileArea", ""}),
            base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(kLogBanner + lf({"name of filearea: Tools (T) [PATH: /T/]"}),
            base::read_file_bytes("tavrin.log"));
}

// Three cycles in one run, the second refused: the window is cleared for each cycle, the blocks
// follow each other, the log gets one line per area, and what was not asked keeps its value.
TEST_F(EditorCycleTest, CyclesFollowEachOtherUntilZero) {
  write_config({"CHECK_FCTL NO", "ACS Guest"});
  base::write_file_bytes("FILEAREA.CTL", "");
  type_cycle({"Games", "DOS games", "c:\\files\\games"});
  type_cycle({"Tools", "Old tools", ""});
  type_cycle({"Os2", "OS/2 programs", "d:\\os2"});
  term_.type("0");

  EXPECT_EQ(0, run_editor_with().exit_code);

  EXPECT_EQ(std::vector<int>({1000, 900, 900, 900, 1000, 1200, 200, 650, 200, 1600}), delays());
  const RecordingTerminal::Shot& refused = term_.shot(650);
  EXPECT_EQ("Name of filearea (short!) : Tools", refused.row(4));
  EXPECT_EQ(kRefusal, refused.row(8));
  EXPECT_EQ("download directory: empty - every area needs one", refused.row(9));
  EXPECT_EQ("Name of filearea (short!) : Os2", term_.shots().back().row(4));

  EXPECT_EQ(lf({"FileArea Games", "    ACS       Guest", "    Desc      DOS games",
                "    Download  c:\\files\\games", "    Upload    U:\\UP\\", "End FileArea", "",
                "FileArea Os2", "    ACS       Guest", "    Desc      OS/2 programs",
                "    Download  d:\\os2", "    Upload    U:\\UP\\", "End FileArea", ""}),
            base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(kLogBanner + lf({"name of filearea: Games (DOS games) [PATH: C:\\FILES\\GAMES]",
                             "name of filearea: Os2 (OS/2 programs) [PATH: D:\\OS2]"}),
            base::read_file_bytes("tavrin.log"));
}

// Two insertions in one run: the second reads what the first wrote.
TEST_F(EditorCycleTest, SecondInsertionSeesTheFirst) {
  write_config({"FD-SUPPORT YES", "CHECK_FCTL NO"});
  base::write_file_bytes("FILEAREA.CTL", kDivisions);
  type_cycle({"games", "a", "A", "a:\\"});
  type_cycle({"games", "b", "B", "b:\\"});
  term_.type("0");

  EXPECT_EQ(0, run_editor_with().exit_code);

  const std::string block_a =
      crlf({"FileArea a", "    ACS       Sysop", "    Desc      A", "    Download  a:\\",
            "    Upload    U:\\UP\\", "End FileArea", ""});
  const std::string block_b =
      crlf({"FileArea b", "    ACS       Sysop", "    Desc      B", "    Download  b:\\",
            "    Upload    U:\\UP\\", "End FileArea", ""});
  const std::string after_a =
      crlf({"% areas", "", "FileDivisionBegin games Demo games.bbs Games"}) + block_a +
      crlf({"", "FileArea games.dos", "End FileArea", "", "FileDivisionEnd"});
  const std::string after_b =
      crlf({"% areas", "", "FileDivisionBegin games Demo games.bbs Games"}) + block_b + block_a +
      crlf({"", "FileArea games.dos", "End FileArea", "", "FileDivisionEnd"});
  EXPECT_EQ(after_b, base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(after_a + crlf({"", kBackupLine}), base::read_file_bytes("tavr.$$$"));
  EXPECT_EQ(kLogBanner + lf({"name of filearea: a (A) [PATH: A:\\]",
                             "name of filearea: b (B) [PATH: B:\\]"}),
            base::read_file_bytes("tavrin.log"));
}

// The log line keeps the case of name and description, upper-cases the path with the umlauts,
// and is cut at 255 characters.
TEST_F(EditorCycleTest, LogLineUpperCasesThePathAndIsCutAt255) {
  write_config({"CHECK_FCTL NO"});
  base::write_file_bytes("FILEAREA.CTL", "");
  const std::string long_name(126, 'n');
  const std::string long_desc(105, 'd');  // as long as a description line can be
  type_cycle({"Spiele", "Sch\x94ne Spiele", "c:\\spiele\\gr\x81n\\\x84"});
  type_cycle({long_name, long_desc, "x"});
  term_.type("0");

  EXPECT_EQ(0, run_editor_with().exit_code);

  const std::string full = "name of filearea: " + long_name + " (" + long_desc + ") [PATH: X]";
  ASSERT_GT(full.size(), 255u);  // so that the line is cut
  const std::string cut = full.substr(0, 255);
  EXPECT_EQ(kLogBanner +
                lf({"name of filearea: Spiele (Sch\x94ne Spiele) [PATH: C:\\SPIELE\\GR\x9AN\\\x8E]",
                    cut}),
            base::read_file_bytes("tavrin.log"));
}

// The log file is created with its banner only once; a later run adds to it, in the line ends
// the log already has (here an old CR LF log).
TEST_F(EditorCycleTest, LaterRunsAddToTheLog) {
  write_config({"CHECK_FCTL NO"});
  base::write_file_bytes("FILEAREA.CTL", "");
  const std::string old_log =
      crlf({"*******************", "* Quorvel LogFile *", "*******************", "", "",
            "name of filearea: Old (old) [PATH: O:\\]"});
  base::write_file_bytes("tavrin.log", old_log);
  type_cycle({"New", "new", "n:\\"});
  term_.type("0");

  EXPECT_EQ(0, run_editor_with().exit_code);

  EXPECT_EQ(old_log + crlf({"name of filearea: New (new) [PATH: N:\\]"}),
            base::read_file_bytes("tavrin.log"));
}

}  // namespace
}  // namespace shell
