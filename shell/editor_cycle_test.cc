// The area editor's creation cycle: which questions the settings ask, the refusals, the writer
// chosen by version and division support, the log line, and what lives across cycles.
#include <string>
#include <vector>

#include "base/key.h"
#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::Key;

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
        "Download directory        : c:\\files\\games", "", "Writing filearea ...", "", "Done!"},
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
        "Upload-path               : U:\\GAMES\\", "", "Writing filearea ...", "", "Done!"},
       lf({"Area Games", "  FileAccess   Sysop", "  FileInfo     DOS games",
           "  Download     D:\\FILES\\GAMES", "  Filelist     L:\\games.bbs",
           "  Upload       U:\\GAMES\\", "End Area", ""}),
       "<missing>"},
      {"3.xx inserted into its division, every question asked",
       {"FD-SUPPORT YES", "ASK_ACS YES", "ASK_FL_PATH YES", "ASK_UL_PATH YES"},
       kDivisions,
       {"GAMES", "Guest", "new", "New games", "n:\\new", "n:\\new\\files.bbs", "n:\\up"},
       // Eleven rows of form and result fill the work window, so the last line end scrolls it.
       {"ACS (Level)               : Guest", "Name of filearea (short!) : new",
        "Description               : New games", "Download directory        : n:\\new",
        "Filelist-path             : n:\\new\\files.bbs", "Upload-path               : n:\\up", "",
        "Writing filearea ...", "", "Done!", ""},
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
        "Writing filearea ...", "", "Done!"},
       kDivisions + crlf({"FileArea Tools", "    ACS       Sysop", "    Desc      Tools",
                          "    Download  t:\\", "    Upload    U:\\UP\\", "End FileArea", ""}),
       kDivisions + crlf({"", kBackupLine})},
      {"access level asked and left empty: accepted with an empty level",
       {"ASK_ACS YES"},
       "",
       {"", "Games", "", "g"},
       {"ACS (Level)               :", "Name of filearea (short!) : Games",
        "Description               :", "Download directory        : g", "", "Writing filearea ...",
        "", "Done!"},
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

// A refused area writes and logs nothing, and the next prompt follows the refusal.
TEST_F(EditorCycleTest, IncompleteAreasAreRefused) {
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::vector<std::string> answers;
    std::string first_prompt;
  } kCases[] = {
      {"empty name", {}, {"", "DOS games", "c:\\g"}, "Name of filearea (short!) :"},
      {"empty download directory",
       {},
       {"Games", "DOS games", ""},
       "Name of filearea (short!) : Games"},
      // The division is asked only for 3.xx, so with 2.xx every area is refused.
      {"division support with version 2",
       {"FD-SUPPORT YES", "VERSION 2"},
       {"Games", "DOS games", "c:\\g"},
       "Name of filearea (short!) : Games"},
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
    EXPECT_EQ("", refused.row(refusal_row + 1));
    EXPECT_EQ("Press [ENTER] for start or [0] for end !", term.key_reads().back().status);
    EXPECT_EQ(kDivisions, base::read_file_bytes("FILEAREA.CTL"));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavr.$$$"));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
  }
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
  EXPECT_EQ("", refused.row(9));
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
