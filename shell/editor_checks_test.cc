// The checks an area passes before its block is written, so that Maximus reads the block as it
// was typed: each refusal shows the refusal line and its reason, and writes and logs nothing.
#include <string>
#include <vector>

#include "base/term/key.h"
#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::term::Key;

const std::string kRefusal = "Can't create filearea. - input procedure failed!";

// Two nested divisions and an area outside them: the full names are games.dos (line 3),
// games.old.dos (line 7) and Tools (line 12).
const std::string kNested =
    lf({"% nested divisions", "FileDivisionBegin games Demo games.bbs Games", "FileArea dos",
        "    Download  /g/dos/", "End FileArea", "FileDivisionBegin old Demo old.bbs Old games",
        "FileArea dos", "    Download  /g/old/dos/", "End FileArea", "FileDivisionEnd",
        "FileDivisionEnd", "FileArea Tools", "    Download  /t/", "End FileArea"});

// Twenty divisions d1 to d20, each closed: more than a reason can name.
std::string sixty_divisions() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) {
    lines.push_back("FileDivisionBegin d" + std::to_string(i) + " Demo d.bbs D");
    lines.push_back("FileDivisionEnd");
  }
  return lf(lines);
}

class EditorChecksTest : public EditorTest {};

TEST_F(EditorChecksTest, AreaThatMaximusWouldReadOtherwiseIsRefusedWithItsReason) {
  const std::string long106(106, 'd');
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::string ctl;
    std::vector<std::string> answers;
    std::string reason;
  } kCases[] = {
      {"a dotted name in a division",
       {"FD-SUPPORT YES"},
       kNested,
       {"games", "games.new", "New", "/n/"},
       "name \"games.new\": no \".\" - in a division Maximus adds \"games.\" itself"},
      {"a dotted name outside divisions",
       {},
       kNested,
       {"a.b", "A", "/a/"},
       "name \"a.b\": no \".\" - Maximus refuses such a name"},
      {"two words",
       {},
       kNested,
       {"old games", "Old", "/o/"},
       "name \"old games\": one word only - Maximus would read \"old\""},
      // Blanks around a name do not count: these leave none.
      {"blanks alone", {}, kNested, {"   ", "Old", "/o/"}, "name: empty - every area needs one"},
      {"a percent sign in the name",
       {},
       kNested,
       {"a%b", "A", "/a/"},
       "name \"a%b\": no \"%\" - Maximus cuts the line there"},
      {"a percent sign in the description",
       {},
       kNested,
       {"sale", "50% off", "/s/"},
       "description \"50% off\": no \"%\" - Maximus cuts the line there"},
      {"a semicolon in the download directory",
       {},
       kNested,
       {"x", "X", "/x;y/"},
       "download directory \"/x;y/\": no \";\" - Maximus cuts the line there"},
      {"a semicolon in the upload path of the settings",
       {"UPLOAD_PATH /up;load/"},
       kNested,
       {"x", "X", "/x/"},
       "UPLOAD_PATH setting \"/up;load/\": no \";\" - Maximus cuts the line there"},
      {"a description longer than Maximus reads",
       {},
       kNested,
       {"x", long106, "/x/"},
       "description: 106 characters, Maximus reads 105"},
      // The 2.xx keyword column is one character wider.
      {"the same in a 2.xx block",
       {"VERSION 2"},
       "",
       {"x", std::string(105, 'd'), "/x/"},
       "description: 105 characters, Maximus reads 104"},
      {"the file-base path makes the download line too long",
       {"ADD_FB_PATH YES", "FILEBASE_PATH /" + std::string(59, 'f') + "/"},
       kNested,
       {"x", "X", std::string(45, 'd')},
       "download directory with FILEBASE_PATH: 106 characters, Maximus reads 105"},
      // The typed division "old" is the nested one: the block would be games.old.dos.
      {"a full name taken in a nested division",
       {"FD-SUPPORT YES"},
       kNested,
       {"old", "dos", "D", "/d/"},
       "name \"games.old.dos\": already an area (FILEAREA.CTL, line 7)"},
      {"a full name taken in another case",
       {},
       kNested,
       {"TOOLS", "T", "/t/"},
       "name \"TOOLS\": already an area (FILEAREA.CTL, line 12)"},
      {"a 2.xx name taken",
       {"VERSION 2"},
       lf({"Area Games", "  Download     /g/", "End Area"}),
       {"games", "G", "/g/"},
       "name \"games\": already an area (FILEAREA.CTL, line 1)"},
      // The new block would land inside the open area and be read as part of it.
      {"an open area at the end",
       {},
       lf({"FileArea old", "    Download  /o/"}),
       {"new", "N", "/n/"},
       "FILEAREA.CTL: area \"old\" of line 1 has no \"End FileArea\" - mend it first"},
      // A name from the file holds an escape sequence: shown as hex, not as the glyph of ESC.
      {"an open area with an escape in its name",
       {},
       lf({"FileArea ev\x1b[2Jil", "    Download  /o/"}),
       {"new", "N", "/n/"},
       "FILEAREA.CTL: area \"ev\\x1b[2Jil\" of line 1 has no \"End FileArea\" - mend it first"},
      // The division answers: each refusal names what the control file allows (the divisions
      // compared in any case, by their whole name, else by its start where that fits one only).
      {"a division the file does not have",
       {"FD-SUPPORT YES"},
       kNested,
       {"utils", "new", "N", "/n/"},
       "division \"utils\": not in FILEAREA.CTL, which has games, old"},
      {"a division longer than the one the file has",
       {"FD-SUPPORT YES"},
       kNested,
       {"games2", "new", "N", "/n/"},
       "division \"games2\": not in FILEAREA.CTL, which has games, old"},
      {"no division answered",
       {"FD-SUPPORT YES"},
       kNested,
       {"", "new", "N", "/n/"},
       "division: empty - \".\" for the top level, or games, old"},
      {"more divisions than three rows hold",
       {"FD-SUPPORT YES"},
       sixty_divisions(),
       {"x", "new", "N", "/n/"},
       "division \"x\": not in FILEAREA.CTL, which has d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, "
       "d11, d12, d13, d14, d15, d16, d17, d18, d19, d20, d21, d22, d23, d24, d25, d26, d27, d28, "
       "d29, d30, d31, ..."},
      {"a division in a file without divisions",
       {"FD-SUPPORT YES"},
       lf({"FileArea a", "    Download  /a/", "End FileArea"}),
       {"games", "new", "N", "/n/"},
       "division \"games\": FILEAREA.CTL has none - \".\" for the top level"},
      {"no division answered, the file without divisions",
       {"FD-SUPPORT YES"},
       "",
       {"", "new", "N", "/n/"},
       "division: empty - \".\" puts the area at the top level"},
      // Maximus reads no division in a comment.
      {"a division only in a comment",
       {"FD-SUPPORT YES"},
       lf({"%FileDivisionBegin old Demo old.bbs Old", "FileArea a", "    Download  /a/",
           "End FileArea"}),
       {"old", "new", "N", "/n/"},
       "division \"old\": FILEAREA.CTL has none - \".\" for the top level"},
      // The top level at the end of the file, inside a division that is never closed.
      {"the top level inside an open division",
       {"FD-SUPPORT YES"},
       lf({"FileDivisionBegin games Demo g.bbs Games", "FileArea dos", "    Download  /g/",
           "End FileArea"}),
       {".", "new", "N", "/n/"},
       "FILEAREA.CTL: division \"games\" of line 1 has no \"FileDivisionEnd\" - mend it first"},
      {"a dotted name at the top level",
       {"FD-SUPPORT YES"},
       kNested,
       {".", "a.b", "A", "/a/"},
       "name \"a.b\": no \".\" - Maximus refuses such a name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    RecordingTerminal& term = run.term;
    EXPECT_EQ(0, run.run_cycles(c.extra, c.ctl, {c.answers}));

    const RecordingTerminal::Shot& refused = term.shot(650);
    int refusal_row = 4;  // long answers wrap, so the refusal is looked for
    while (refusal_row < 14 && refused.row(refusal_row) != kRefusal) ++refusal_row;
    EXPECT_EQ(kRefusal, refused.row(refusal_row));
    EXPECT_EQ(12, refused.screen.cell(1, refusal_row).fg);
    EXPECT_EQ(c.reason, window_text(refused, refusal_row + 1));
    EXPECT_EQ(14, refused.screen.cell(1, refusal_row + 1).fg);
    EXPECT_EQ(c.ctl, base::read_file_bytes("FILEAREA.CTL"));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavr.$$$"));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
  }
}

// What is allowed stays allowed: the same last name in another division, blanks around the name,
// values as long as Maximus reads them. The row under "Done!" shows the name the BBS knows.
TEST_F(EditorChecksTest, AreaThatMaximusReadsAsTypedIsWritten) {
  const struct {
    const char* what;
    std::vector<std::string> extra;
    std::vector<std::string> answers;
    std::string first_line;
    std::string full_name;
  } kCases[] = {
      {"dos outside the divisions", {}, {"dos", "D", "/d/"}, "FileArea dos", "dos"},
      // "." puts it at the top level on purpose, at the end of the file: dos there is not
      // games.dos.
      {"dos at the top level with division support",
       {"FD-SUPPORT YES"},
       {".", "dos", "D", "/d/"},
       "FileArea dos",
       "dos"},
      {"dos into the division typed in other case and cut short",
       {"FD-SUPPORT YES"},
       {"OL", "dos2", "D", "/d/"},
       "FileArea dos2",
       "games.old.dos2"},
      // Written as the one word Maximus reads, as NG gets it.
      {"blanks before and after the name", {}, {" new\t ", "N", "/n/"}, "FileArea new", "new"},
      {"blanks around the division",
       {"FD-SUPPORT YES"},
       {"  games ", "new", "N", "/n/"},
       "FileArea new",
       "games.new"},
      {"a description of 105 characters",
       {},
       {"long", std::string(105, 'd'), "/l/"},
       "FileArea long",
       "long"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    EXPECT_EQ(0, run.run_cycles(c.extra, kNested, {c.answers}));
    const RecordingTerminal::Shot& end = run.term.shot(1600);
    int done_row = 4;  // long answers wrap, so "Done!" is looked for
    while (done_row < 14 && end.row(done_row) != "Done!") ++done_row;
    EXPECT_EQ("Done!", end.row(done_row));
    EXPECT_EQ("Full name on the BBS      : " + c.full_name, end.row(done_row + 1));
    EXPECT_EQ(10, end.screen.cell(29, done_row + 1).fg);
    const std::string ctl = base::read_file_bytes("FILEAREA.CTL");
    EXPECT_NE(std::string::npos, ctl.find("\n" + c.first_line + "\n")) << ctl;
  }
}

// The full name is looked for in the control file the area goes to, chosen by its index.
TEST_F(EditorChecksTest, NameIsCheckedInTheChosenControlFile) {
  write_config({"CHECK_FCTL NO", "OUTPUT_FILE b B.CTL"}, "a A.CTL");
  base::write_file_bytes("A.CTL", lf({"FileArea games", "    Download  /g/", "End FileArea", ""}));
  base::write_file_bytes("B.CTL", "");
  term_.type(Key::kEnter, "b", "games", Key::kEnter, "G", Key::kEnter, "/g/", Key::kEnter);
  term_.type(Key::kEnter, "a", "games", Key::kEnter, "G", Key::kEnter, "/g/", Key::kEnter, "0");
  EXPECT_EQ(0, run_editor_with().exit_code);

  EXPECT_EQ(lf({"FileArea games", "    ACS       Sysop", "    Desc      G", "    Download  /g/",
                "    Upload    U:\\UP\\", "End FileArea", ""}),
            base::read_file_bytes("B.CTL"));
  EXPECT_EQ(lf({"FileArea games", "    Download  /g/", "End FileArea", ""}),
            base::read_file_bytes("A.CTL"));
  const RecordingTerminal::Shot& refused = term_.shot(650);
  EXPECT_EQ(kRefusal, refused.row(9));
  EXPECT_EQ("name \"games\": already an area (A.CTL, line 1)", refused.row(10));
  EXPECT_EQ(kLogBanner + lf({"name of filearea: games (G) [PATH: /G/]"}),
            base::read_file_bytes("tavrin.log"));
}

}  // namespace
}  // namespace shell
