#include "shell/scan_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/ctl/control_file.h"
#include "shell/export_run.h"
#include "shell/import_run.h"
#include "shell/test/editor_test_support.h"
#include "shell/verify_run.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

class ScanTest : public EditorTest {
 protected:
  // A CD of files below the file base: two directories with files of the same name, one with a
  // blank and a "." in its name, one that is already an area, one empty, one link out of the tree.
  void make_tree() {
    base::touch_file("files/cd/games/dos/doom.zip");
    base::touch_file("files/cd/util/dos/pkzip.exe");
    base::touch_file("files/cd/util/Disk Tools v1.2/dt.zip");
    base::touch_file("files/cd/old/ancient.arc");
    fs::create_directories("files/cd/empty");
    base::touch_file("elsewhere/secret.txt");
    fs::create_directory_symlink("../../elsewhere", "files/cd/util/out");
    write_config({"CHECK_FCTL NO", "FILEBASE_PATH files/", "ADD_FB_PATH YES"});
    base::write_file_bytes("FILEAREA.CTL",
                           lf({"FileArea old", "    Download  files/cd/old/", "End FileArea",
                               "FileArea dos", "    Download  /elsewhere/", "End FileArea"}));
  }
};

TEST_F(ScanTest, ListsNewDirectoriesAsRowsForImport) {
  make_tree();
  const PlainResult scan = run_captured(run_scan, {"/scan", "files/cd"});
  EXPECT_EQ(0, scan.exit_code);
  // Names unique against the control file (dos is taken) and each other; downloads as the BBS
  // will get them; the directory that is an area already, the empty one and the link left out.
  EXPECT_EQ(
      "name,desc,download,division\n"
      "dos_2,dos,files/cd/games/dos/,\n"
      "disk_tools_v1_2,Disk Tools v1.2,files/cd/util/Disk Tools v1.2/,\n"
      "dos_3,dos,files/cd/util/dos/,\n",
      scan.out);
  EXPECT_EQ(
      "tavrin /scan: 4 directories with files, 1 already an area, 0 left out, 3 rows written.\n",
      scan.err);
  // Nothing was written anywhere.
  EXPECT_EQ(lf({"FileArea old", "    Download  files/cd/old/", "End FileArea", "FileArea dos",
                "    Download  /elsewhere/", "End FileArea"}),
            base::read_file_bytes("FILEAREA.CTL"));

  // Fed to /import, the rows become areas that /verify finds nothing wrong with.
  base::write_file_bytes("areas.csv", scan.out);
  const PlainResult import = run_captured(run_import, {"/import", "areas.csv"});
  EXPECT_EQ(0, import.exit_code) << import.out << import.err;
  const PlainResult verify = run_captured(run_verify, {"/verify"});
  EXPECT_EQ(0, verify.exit_code) << verify.out;
  EXPECT_NE(std::string::npos, base::read_file_bytes("FILEAREA.CTL")
                                   .find("FileArea disk_tools_v1_2\n    ACS       Sysop\n"
                                         "    Desc      Disk Tools v1.2\n"
                                         "    Download  files/cd/util/Disk Tools v1.2/\n"));
  // A second scan finds nothing new.
  const PlainResult again = run_captured(run_scan, {"/scan", "files/cd"});
  EXPECT_EQ(0, again.exit_code);
  EXPECT_EQ("name,desc,download,division\n", again.out);
}

// One meaning for a table's paths: the path the BBS gets, whatever ADD_FB_PATH says. A scanned
// directory inside the file base, one outside it, a hand-written absolute path and one from an
// export are each written as the table has them, FILEBASE_PATH never put in front again.
TEST_F(ScanTest, TablePathsAreThePathsTheBbsGets) {
  make_tree();
  base::write_file_bytes("FILEAREA.CTL", "");
  base::touch_file("other/a/a.zip");
  base::touch_file("files/in/b.zip");
  std::string table;
  for (const char* root : {"other", "files/in"}) {
    const PlainResult scan = run_captured(run_scan, {"/scan", root});
    EXPECT_EQ(0, scan.exit_code) << scan.err;
    table += table.empty() ? scan.out : scan.out.substr(scan.out.find('\n') + 1);
  }
  EXPECT_EQ("name,desc,download,division\na,a,other/a/,\nin,in,files/in/,\n", table);
  table += "abs,Absolute,/srv/abs/,\n";
  base::write_file_bytes("areas.csv", table);
  ASSERT_EQ(0, run_captured(run_import, {"/import", "areas.csv"}).exit_code);
  const PlainResult exported = run_captured(run_export, {"/export", "FILEAREA.CTL"});
  base::write_file_bytes("FILEAREA.CTL", "");
  base::write_file_bytes("areas.csv", exported.out);
  ASSERT_EQ(0, run_captured(run_import, {"/import", "areas.csv"}).exit_code);
  std::vector<std::string> downloads;
  areas::ctl::ControlReader::Events events;
  events.download = [&](std::string_view d) { downloads.emplace_back(d); };
  areas::ctl::ControlReader reader(config::Syntax::kMax3, events);
  ASSERT_FALSE(areas::ctl::read_control_file("FILEAREA.CTL", reader).has_value());
  EXPECT_EQ((std::vector<std::string>{"other/a/", "files/in/", "/srv/abs/"}), downloads);
}

// Names with control characters: Maximus reads no such path, and a terminal would act on an
// escape sequence in a note. Left out (with what lies below them), named with the characters
// escaped, and the rows that are written all pass /import.
TEST_F(ScanTest, NamesWithControlCharactersAreLeftOutAndShownEscaped) {
  make_tree();
  for (const std::string bad : {"line\nend", "car\rret", "tab\there", "esc\x1b[2Jape", "del\x7f"}) {
    base::touch_file("files/cd/" + bad + "/file.zip");
  }
  base::touch_file("files/cd/esc\x1b[2Jape/below/file.zip");
  const PlainResult scan = run_captured(run_scan, {"/scan", "files/cd"});
  EXPECT_EQ(0, scan.exit_code);
  EXPECT_EQ(std::string::npos, scan.out.find('\x1b'));
  for (const char* shown :
       {"files/cd/line\\x0aend/", "files/cd/car\\x0dret/", "files/cd/tab\\x09here/",
        "files/cd/esc\\x1b[2Jape/", "files/cd/esc\\x1b[2Jape/below/", "files/cd/del\\x7f/"}) {
    EXPECT_NE(std::string::npos,
              scan.err.find(std::string(shown) + ": left out - download directory \"" +
                            std::string(shown) + "\": a control character - Maximus reads none\n"))
        << shown << "\n"
        << scan.err;
  }
  EXPECT_TRUE(std::none_of(scan.err.begin(), scan.err.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\n';
  })) << scan.err;
  EXPECT_NE(std::string::npos, scan.err.find("6 left out, 3 rows written."));

  base::write_file_bytes("areas.csv", scan.out);
  const PlainResult import = run_captured(run_import, {"/import", "areas.csv"});
  EXPECT_EQ(0, import.exit_code) << import.out;
}

// The table is data for /import: a path goes into its row byte for byte, also where a terminal
// might take a character of it (a C1 control of UTF-8, U+009B) as a control.
TEST_F(ScanTest, RowsKeepThePathsBytes) {
  make_tree();
  base::touch_file("files/cd/csi\xC2\x9B\xC3\xA9t\xC3\xA9/file.zip");
  const PlainResult scan = run_captured(run_scan, {"/scan", "files/cd"});
  EXPECT_EQ(0, scan.exit_code);
  EXPECT_NE(std::string::npos, scan.out.find("cd/csi\xC2\x9B\xC3\xA9t\xC3\xA9/,")) << scan.out;
}

TEST_F(ScanTest, MissingDirectoryOrConfigurationIsExitCodeTwo) {
  make_tree();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/scan", "nothere"},
        std::vector<std::string>{"/scan", "files", "/cfg=missing.cfg"},
        std::vector<std::string>{"/scan"}}) {
    const PlainResult scan = run_captured(run_scan, args);
    EXPECT_EQ(2, scan.exit_code) << args.back();
    EXPECT_EQ("", scan.out) << args.back();
  }
}

}  // namespace
}  // namespace shell
