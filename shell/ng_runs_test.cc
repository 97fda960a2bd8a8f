// /scan and /verify on the areas.toml files of the configuration, and where the sys_path comes
// from: NG_SYS_PATH, else config/maximus.toml of the installation, else "/var/max".
#include <filesystem>
#include <string>
#include <vector>

#include "base/test/temp_dir.h"
#include "shell/import_run.h"
#include "shell/scan_run.h"
#include "shell/test/editor_test_support.h"
#include "shell/verify_run.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

std::string area(const std::string& name, const std::string& download) {
  return lf({"[[area]]", "name = \"" + name + "\"", "description = \"" + name + "\"",
             "acs = \"Demoted\"", "menu = \"\"", "division = \"\"",
             "download = \"" + download + "\"", "upload = \"\"", "filelist = \"\"",
             "barricade = \"\"", "types = []"});
}

class NgRunsTest : public testing::Test {
 protected:
  base::TempDir dir_;
};

// The areas of an areas.toml count as known to /scan by their download paths and names; the rows
// it writes go through /import into the same file, which /verify then finds clean.
TEST_F(NgRunsTest, ScanImportVerifyOnAnAreasToml) {
  const std::string root = fs::current_path().string();
  base::touch_file("files/games/doom.zip");
  base::touch_file("files/old/ancient.arc");
  write_config({"CHECK_FCTL NO", "VERSION NG", "UPLOAD_PATH /srv/up/"}, "1 areas.toml");
  base::write_file_bytes("areas.toml", area("games", root + "/files/old/"));
  const PlainResult scan = run_captured(run_scan, {"/scan", root + "/files"});
  ASSERT_EQ(0, scan.exit_code) << scan.err;
  // "games" is taken: the new area of files/games gets another name.
  EXPECT_EQ("name,desc,download,division\ngames_2,games," + root + "/files/games/,\n", scan.out);
  EXPECT_EQ(
      "tavrin /scan: 2 directories with files, 1 already an area, 0 left out, 1 row written.\n",
      scan.err);

  base::write_file_bytes("areas.csv", scan.out);
  const PlainResult import = run_captured(run_import, {"/import", "areas.csv"});
  ASSERT_EQ(0, import.exit_code) << import.out << import.err;
  const PlainResult verify = run_captured(run_verify, {"/verify"});
  EXPECT_EQ(0, verify.exit_code) << verify.out;
  EXPECT_EQ("1 areas.toml file checked, no problems found.\n", verify.out);

  // The BBS joins a relative path to its sys_path, not to this folder: a directory named
  // relatively is scanned by its absolute path, and what the table has is known the same way.
  base::touch_file("files/new/fresh.zip");
  const PlainResult relative = run_captured(run_scan, {"/scan", "files/./"});
  ASSERT_EQ(0, relative.exit_code) << relative.err;
  EXPECT_EQ("name,desc,download,division\nnew,new," + root + "/files/new/,\n", relative.out);
}

// A new BBS of Maximus NG has no areas.toml yet: /scan knows no areas, and /import of its table
// makes the file; a missing control file is still refused, with what makes one.
TEST_F(NgRunsTest, ScanStartsANewBbsWithoutAnAreasToml) {
  const std::string root = fs::current_path().string();
  base::touch_file("files/a/x.zip");
  write_config({"CHECK_FCTL NO", "VERSION NG", "UPLOAD_PATH /srv/up/"},
               "1 config/areas/file/areas.toml");
  const PlainResult scan = run_captured(run_scan, {"/scan", root + "/files"});
  ASSERT_EQ(0, scan.exit_code) << scan.err;
  EXPECT_EQ("name,desc,download,division\na,a," + root + "/files/a/,\n", scan.out);
  EXPECT_FALSE(fs::exists("config"));
  base::write_file_bytes("areas.csv", scan.out);
  ASSERT_EQ(0, run_captured(run_import, {"/import", "areas.csv"}).exit_code);
  EXPECT_TRUE(fs::exists("config/areas/file/areas.toml"));

  write_config({"CHECK_FCTL NO"});
  const PlainResult classic = run_captured(run_scan, {"/scan", root + "/files"});
  EXPECT_EQ(2, classic.exit_code);
  EXPECT_NE(std::string::npos, classic.err.find("a new control file is made by tavrin /cf"));
}

// /verify of the configuration checks its areas.toml files as areas.toml, with the sys_path the
// configuration or the installation gives: a relative download path of 100 bytes fits under
// "/var/max" and under a short sys_path, not under a long one.
TEST_F(NgRunsTest, VerifyUsesTheSysPathThatWins) {
  const std::string relative(100, 'r');
  fs::create_directories("max/config/areas/file");
  base::write_file_bytes("max/config/areas/file/areas.toml", area("rel", relative));
  const std::string long_path = "/" + std::string(30, 'l');
  const struct {
    const char* why;
    std::vector<std::string> extra;
    std::string maximus_toml;  // "" for none
    int exit_code;
  } kCases[] = {
      {"neither: /var/max", {}, "", 0},
      {"maximus.toml names a long one", {}, "sys_path = \"" + long_path + "\"\n", 1},
      {"NG_SYS_PATH wins over maximus.toml",
       {"NG_SYS_PATH /bbs"},
       "sys_path = \"" + long_path + "\"\n",
       0},
      {"NG_SYS_PATH alone", {"NG_SYS_PATH " + long_path}, "", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> extra = c.extra;
    extra.push_back("CHECK_FCTL NO");
    write_config(extra, "1 max/config/areas/file/areas.toml");
    fs::remove("max/config/maximus.toml");
    if (!c.maximus_toml.empty()) base::write_file_bytes("max/config/maximus.toml", c.maximus_toml);
    const PlainResult verify = run_captured(run_verify, {"/verify"});
    EXPECT_EQ(c.exit_code, verify.exit_code) << verify.out;
    if (c.exit_code == 1) {
      EXPECT_NE(std::string::npos, verify.out.find("joined to the sys_path \"" + long_path))
          << verify.out;
    }
  }
}

}  // namespace
}  // namespace shell
