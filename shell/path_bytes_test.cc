// Paths are the file system's bytes: what the sysop typed in a UTF-8 terminal and what /scan found
// reach the control file unchanged, so Maximus finds the directory that is on disk; texts shown to
// callers stay code page 437, and the screen and the log show the path with its glyphs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/term/key_decoder.h"
#include "base/test/temp_dir.h"
#include "shell/import_run.h"
#include "shell/scan_run.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

const std::string kMusikUtf8 = "files/music/M\xC3\xBCsik/";  // "Müsik" as Linux names it
const std::string kMusikLatin1 = "files/music/M\xFCsik/";    // from an old archive, not UTF-8

// What a UTF-8 terminal sends for `text`, decoded into keys as the real terminal decodes them.
void type_as_terminal(base::term::ScriptedTerminal& term, std::string_view bytes) {
  while (!bytes.empty()) {
    const base::term::Decoded d = base::term::decode_key(bytes);
    ASSERT_EQ(base::term::Decoded::Status::kKey, d.status);
    term.type(d.key);
    bytes.remove_prefix(d.used);
  }
  term.type(base::term::Key::kEnter);
}

class PathBytesTest : public EditorTest {};

TEST_F(PathBytesTest, TypedPathsAreWrittenAsTheTerminalSentThem) {
  write_config({"CHECK_FCTL NO", "ASK_UL_PATH YES", "ASK_FL_PATH YES"});
  base::write_file_bytes("FILEAREA.CTL", "");
  term_.type(base::term::Key::kEnter, "musik", base::term::Key::kEnter);
  type_as_terminal(term_, "Sch\xC3\xB6ne Musik");  // a description: code page 437
  type_as_terminal(term_, kMusikUtf8);
  type_as_terminal(term_, kMusikUtf8 + "files.bbs");
  type_as_terminal(term_, "up/\xC3\xA4/");
  term_.type("0");
  ASSERT_EQ(0, run_editor_with().exit_code);

  EXPECT_EQ(lf({"FileArea musik", "    ACS       Sysop", "    Desc      Sch\x94ne Musik",
                "    Download  " + kMusikUtf8, "    Filelist  " + kMusikUtf8 + "files.bbs",
                "    Upload    up/\xC3\xA4/", "End FileArea", ""}),
            base::read_file_bytes("FILEAREA.CTL"));
  // The screen showed what was typed, glyph for glyph; the log is code page 437 text.
  EXPECT_EQ("Download directory        : files/music/M\x81sik/", term_.shot(1600).row(6));
  EXPECT_EQ(
      kLogBanner + lf({"name of filearea: musik (Sch\x94ne Musik) [PATH: FILES/MUSIC/M\x9ASIK/]"}),
      base::read_file_bytes("tavrin.log"));

  // /scan knows the directory by its bytes: it offers no second area for it.
  base::touch_file(kMusikUtf8 + "song.mp3");
  const PlainResult scan = run_captured(run_scan, {"/scan", "files"});
  EXPECT_EQ("name,desc,download,division\n", scan.out);
  EXPECT_EQ(
      "tavrin /scan: 1 directory with files, 1 already an area, 0 left out, 0 rows written.\n",
      scan.err);
}

// A reason that quotes a path shows it as the screen does, whatever its bytes.
TEST_F(PathBytesTest, ReasonsShowThePathWithItsGlyphs) {
  EditorRun run;
  EXPECT_EQ(0, run.run_cycles({"CHECK_FCTL NO"}, "", {{"x", "X", "M\x81s;/"}}));
  EXPECT_EQ("download directory \"M\x81s;/\": no \";\" - Maximus cuts the line there",
            run.term.shot(650).row(9));
  EXPECT_EQ("", base::read_file_bytes("FILEAREA.CTL"));
}

TEST_F(PathBytesTest, ScanAndImportKeepTheNamesOnDisk) {
  write_config({"CHECK_FCTL NO"});
  base::write_file_bytes("FILEAREA.CTL", "");
  base::touch_file(kMusikUtf8 + "song.mp3");
  base::touch_file(kMusikLatin1 + "tune.mod");

  const PlainResult scan = run_captured(run_scan, {"/scan", "files/music"});
  ASSERT_EQ(0, scan.exit_code) << scan.err;
  // Name and description in characters the screen can show ("_" for a byte that is no UTF-8);
  // the download path as its bytes, also where they are no UTF-8.
  EXPECT_EQ(
      "name,desc,download,division\n"
      "m\xC3\xBCsik,M\xC3\xBCsik," +
          kMusikUtf8 +
          ",\n"
          "m_sik,M_sik," +
          kMusikLatin1 + ",\n",
      scan.out);

  base::write_file_bytes("areas.csv", scan.out);
  const PlainResult import = run_captured(run_import, {"/import", "areas.csv"});
  ASSERT_EQ(0, import.exit_code) << import.out << import.err;
  EXPECT_EQ(lf({"FileArea m\x81sik", "    ACS       Sysop", "    Desc      M\x81sik",
                "    Download  " + kMusikUtf8, "    Upload    U:\\UP\\", "End FileArea", "",
                "FileArea m_sik", "    ACS       Sysop", "    Desc      M_sik",
                "    Download  " + kMusikLatin1, "    Upload    U:\\UP\\", "End FileArea", ""}),
            base::read_file_bytes("FILEAREA.CTL"));
  for (const std::string& dir : {kMusikUtf8, kMusikLatin1}) EXPECT_TRUE(fs::is_directory(dir));

  const PlainResult again = run_captured(run_scan, {"/scan", "files/music"});
  EXPECT_EQ("name,desc,download,division\n", again.out);
  EXPECT_EQ(
      "tavrin /scan: 2 directories with files, 2 already areas, 0 left out, 0 rows written.\n",
      again.err);
}

}  // namespace
}  // namespace shell
