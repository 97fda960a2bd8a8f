// The area editor on an areas.toml of Maximus NG: the same form, the division answered by a
// division key ("." for the top level), the new [[area]] table inserted as text behind the last
// area of its division, the old file kept whole as "tavr.$$$", and the area logged as for a
// control file.
#include <algorithm>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

const std::string kRefusal = "Can't create filearea. - input procedure failed!";

// Two divisions and a top-level area, with a comment and odd spacing that must stay as they are.
const std::string kAreas = lf({"# file areas",
                               "[[division]]",
                               "name = \"Games\"",
                               "key = \"games\"",
                               "description = \"Games\"",
                               "acs = \"Demoted\"",
                               "display_file = \"\"",
                               "level = 0",
                               "",
                               "[[division]]",
                               "name = \"Utils\"",
                               "key   =   \"utils\"   # spaced",
                               "description = \"Utilities\"",
                               "acs = \"Demoted\"",
                               "display_file = \"\"",
                               "level = 0",
                               "",
                               "[[area]]",
                               "name = \"dos\"",
                               "description = \"DOS games\"",
                               "acs = \"Demoted\"",
                               "division = \"games\"",
                               "download = \"/srv/files/games/dos\"",
                               "",
                               "[[area]]",
                               "name = \"zip\"",
                               "description = \"Packers\"",
                               "division = \"utils\"",
                               "download = \"/srv/files/utils/zip\"",
                               "",
                               "[[area]]",
                               "name = \"new\"",
                               "description = \"New uploads\"",
                               "division = \"\"",
                               "download = \"/srv/files/new\""});

// The table the editor writes for an area of the test configuration (ACS Sysop, the configured
// upload path, no file list).
std::string table(const std::string& name, const std::string& desc, const std::string& division,
                  const std::string& download) {
  return lf({"[[area]]", "name = \"" + name + "\"", "description = \"" + desc + "\"",
             "acs = \"Sysop\"", "menu = \"\"", "division = \"" + division + "\"",
             "download = \"" + download + "\"", "upload = \"/srv/up/\"", "filelist = \"\"",
             "barricade = \"\"", "types = []"});
}

std::string trimmed(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

class EditorNgTest : public EditorTest {
 protected:
  void SetUp() override {
    write_config({"CHECK_FCTL YES", "UPLOAD_PATH /srv/up/"}, "1 areas.toml");
    base::write_file_bytes("areas.toml", kAreas);
  }
};

TEST_F(EditorNgTest, AreaGoesBehindTheLastAreaOfItsDivision) {
  // Blanks around the name do not count, as for a control file.
  type_cycle({"GAMES", " c64\t ", "C64 games f\x81r alle", "/srv/files/games/c64"});
  term_.type("0");
  EXPECT_EQ(0, run_editor_with().exit_code);
  EXPECT_EQ("Done!", term_.shot(1600).row(11));
  EXPECT_EQ("Full name on the BBS      : games.c64", term_.shot(1600).row(12));
  // The division as the file writes its key; the description typed in code page 437, in UTF-8.
  const std::string after_dos = "download = \"/srv/files/games/dos\"\n";
  std::string want = kAreas;
  want.insert(want.find(after_dos) + after_dos.size(),
              "\n" + table("c64", "C64 games f\xC3\xBCr alle", "games", "/srv/files/games/c64"));
  EXPECT_EQ(want, base::read_file_bytes("areas.toml"));
  // The backup is the old file byte for byte: no closing lines, so it is an areas.toml as well.
  EXPECT_EQ(kAreas, base::read_file_bytes("tavr.$$$"));
  EXPECT_EQ(
      kLogBanner + "name of filearea: c64 (C64 games f\x81r alle) [PATH: /SRV/FILES/GAMES/C64]\n",
      base::read_file_bytes("tavrin.log"));
  // The status line named the areas.toml the sysop has; the listing showed the full names.
  const std::vector<RecordingTerminal::Shot>& shots = term_.shots();
  EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [](const RecordingTerminal::Shot& s) {
    return s.row(kStatusRow) == "\xFE Tavrin is reading your areas.toml now. - Please wait ...";
  }));
  EXPECT_NE(std::string::npos,
            term_.shot(50).screen.row_text(16).find("\xFE 1. FileArea : games.dos"));
}

TEST_F(EditorNgTest, TopLevelAreaGoesBehindTheLastArea) {
  type_cycle({".", "misc", "Misc", "/srv/files/misc"});
  term_.type("0");
  EXPECT_EQ(0, run_editor_with().exit_code);
  EXPECT_EQ(kAreas + "\n" + table("misc", "Misc", "", "/srv/files/misc"),
            base::read_file_bytes("areas.toml"));
}

TEST_F(EditorNgTest, RefusalsNameTheRuleAndWriteNothing) {
  const struct {
    std::vector<std::string> answers;
    std::string reason;
  } kCases[] = {
      {{"", "misc", "Misc", "/m"}, "division: empty - a division key, or \".\" for the top level"},
      {{"arcade", "misc", "Misc", "/m"},
       "division \"arcade\": no such division key in areas.toml (keys: games, utils) - \".\" for "
       "the top level"},
      {{"games", "g.old", "Old", "/m"},
       "name \"g.old\": no \".\" - the BBS puts the division's key and \".\" in front itself"},
      {{"Games", "DOS", "Again", "/m"},
       "name \"games.DOS\": already an area (areas.toml, line 18)"},
      {{"games", "long", "Long", "/" + std::string(125, 'p')},
       "download directory: 126 bytes, the BBS reads 119"},
      {{"games", "c64", "C64", "C:\\files\\games"},
       "download directory \"C:\\files\\games\": no drive letters on Linux"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    EditorRun run;
    write_config({"CHECK_FCTL NO", "UPLOAD_PATH /srv/up/"}, "1 areas.toml");
    base::write_file_bytes("areas.toml", kAreas);
    type_cycle_on(run.term, c.answers);
    run.term.type("0");
    EXPECT_EQ(0, run.run().exit_code);
    const RecordingTerminal::Shot& refused = run.term.shot(650);
    int at = 4;
    while (at < 14 && trimmed(refused.screen.row_text(at)) != kRefusal) ++at;
    ASSERT_EQ(kRefusal, trimmed(refused.screen.row_text(at)));
    EXPECT_EQ(c.reason, window_text(refused, at + 1));
    EXPECT_EQ(kAreas, base::read_file_bytes("areas.toml"));
    EXPECT_FALSE(base::file_exists("tavr.$$$"));
    EXPECT_FALSE(base::file_exists("tavrin.log"));
  }
}

// VERSION NG makes every entry an areas.toml, whatever its name, and shows "NG" as the version. A
// file with CR LF line ends keeps them, and needs no notice: the BBS reads them as TOML does.
TEST_F(EditorNgTest, VersionNgAndCrLfLineEnds) {
  write_config({"VERSION NG", "UPLOAD_PATH /srv/up/"}, "1 file_areas");
  std::string crlf_areas;
  for (const char c : kAreas) crlf_areas += c == '\n' ? std::string("\r\n") : std::string(1, c);
  base::write_file_bytes("file_areas", crlf_areas);
  type_cycle({"utils", "arc", "Archivers", "/srv/files/utils/arc"});
  term_.type("0");
  EXPECT_EQ(0, run_editor_with().exit_code);
  EXPECT_EQ("\xFE Your BBS (Maximus) version: NG", trimmed(term_.shot(1200).screen.row_text(16)));
  const std::string after_zip = "download = \"/srv/files/utils/zip\"\r\n";
  std::string want_lf = table("arc", "Archivers", "utils", "/srv/files/utils/arc");
  std::string want;
  for (const char c : want_lf) want += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string expected = crlf_areas;
  expected.insert(expected.find(after_zip) + after_zip.size(), "\r\n" + want);
  EXPECT_EQ(expected, base::read_file_bytes("file_areas"));
  EXPECT_EQ(delays().end(), std::find(delays().begin(), delays().end(), 2000));  // no CR LF notice
}

}  // namespace
}  // namespace shell
