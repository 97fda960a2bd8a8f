// A control file with CR LF line ends, as DOS and OS/2 left it, is named once when the editor
// starts and in /import's summary: Maximus for Linux reads the CR into every value. Nothing is
// refused for it, and its blocks keep its style.
#include "shell/crlf_notice.h"

#include <string>
#include <vector>

#include "base/term/key.h"
#include "base/test/temp_dir.h"
#include "shell/import_run.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::term::Key;

const std::string kNotice = "B.CTL has CR LF line ends: Maximus for Linux misreads them";
const std::string kHint = "(see tavrin /verify)";

class CrLfNoticeTest : public EditorTest {
 protected:
  // Entry 1 LF, entry 2 CR LF, entry 3 the same CR LF file by another name.
  void make_files() {
    write_config({"CHECK_FCTL NO", "OUTPUT_FILE 2 B.CTL", "OUTPUT_FILE 3 ./B.CTL"});
    base::write_file_bytes("FILEAREA.CTL", lf({"FileArea a", "    Download  /a/", "End FileArea"}));
    base::write_file_bytes("B.CTL", crlf({"FileArea b", "    Download  /b/", "End FileArea"}));
  }
};

TEST_F(CrLfNoticeTest, EditorNamesTheFileOnceOnTheStatusLineBeforeTheStartPrompt) {
  make_files();
  term_.type(Key::kEnter, "2", "new", Key::kEnter, "N", Key::kEnter, "/n/", Key::kEnter, "0");
  ASSERT_EQ(0, run_editor_with().exit_code);

  EXPECT_EQ(std::vector<int>({1000, 900, 900, 900, 1000, 1200, kCrLfNoticePauseMs, 1600}),
            delays());
  // In the status colour, on the status row, which holds it whole: 79 characters.
  const RecordingTerminal::Shot& notice = term_.shot(kCrLfNoticePauseMs);
  EXPECT_EQ(kNotice + " " + kHint, notice.row(kStatusRow));
  EXPECT_EQ(kLightRed, notice.screen.cell(1, kStatusRow).fg);
  EXPECT_EQ(kLightRed, notice.screen.cell(79, kStatusRow).fg);
  EXPECT_EQ(std::string(79, '\xC4'), notice.row(kStatusRow + 1));
  // Then the start prompt, alone on a cleared status line, and the frame whole again.
  EXPECT_EQ("Press [ENTER] for start or [0] for end", term_.key_reads().front().status);
  const RecordingTerminal::Shot& bye = term_.shot(1600);
  EXPECT_EQ(std::string(79, '\xC4'), bye.row(kStatusRow + 1));
  EXPECT_EQ(kWhite, bye.screen.cell(1, kStatusRow + 1).fg);

  // Nothing is refused: the block follows the file's own style.
  EXPECT_EQ(crlf({"FileArea b", "    Download  /b/", "End FileArea", "FileArea new",
                  "    ACS       Sysop", "    Desc      N", "    Download  /n/",
                  "    Upload    U:\\UP\\", "End FileArea", ""}),
            base::read_file_bytes("B.CTL"));
}

TEST_F(CrLfNoticeTest, ImportNamesTheFileInItsSummary) {
  make_files();
  base::write_file_bytes("areas.csv", "name,desc,download,file\nx,X,/x/,\ny,Y,/y/,B.CTL\n");
  const PlainResult r = run_captured(run_import, {"/import", "areas.csv"});
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_EQ(
      "areas.csv:2: added as x\nareas.csv:3: added as y\n"
      "tavrin /import: 2 areas added to FILEAREA.CTL (1); to B.CTL (1).\n"
      "tavrin /import: " +
          kNotice + " " + kHint + "\n",
      r.out);
  EXPECT_NE(std::string::npos, base::read_file_bytes("B.CTL").find("FileArea y\r\n"));
}

}  // namespace
}  // namespace shell
