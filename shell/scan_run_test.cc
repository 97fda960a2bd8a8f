#include "shell/scan_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/editor_test_support.h"
#include "shell/import_run.h"
#include "shell/verify_run.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

void file(const std::string& path) {
  if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

class ScanTest : public EditorTest {
 protected:
  // A CD of files below the file base: two directories with files of the same name, one with a
  // blank and a "." in its name, one that is already an area, one empty, one link out of the tree.
  void make_tree() {
    file("files/cd/games/dos/doom.zip");
    file("files/cd/util/dos/pkzip.exe");
    file("files/cd/util/Disk Tools v1.2/dt.zip");
    file("files/cd/old/ancient.arc");
    fs::create_directories("files/cd/empty");
    file("elsewhere/secret.txt");
    fs::create_directory_symlink("../../elsewhere", "files/cd/util/out");
    write_config({"CHECK_FCTL NO", "FILEBASE_PATH files/", "ADD_FB_PATH YES"});
    base::write_file_bytes("FILEAREA.CTL", lf({"FileArea old", "    Download  files/cd/old/", "End FileArea",
                                                "FileArea dos", "    Download  /elsewhere/", "End FileArea"}));
  }
};

TEST_F(ScanTest, ListsNewDirectoriesAsRowsForImport) {
  make_tree();
  std::ostringstream out, err;
  EXPECT_EQ(0, run_scan({"/scan", "files/cd"}, out, err));
  // Names unique against the control file (dos is taken) and each other; downloads below the
  // file base; the directory that is an area already, the empty one and the link left out.
  EXPECT_EQ("name,desc,download,division\n"
            "dos_2,dos,cd/games/dos/,\n"
            "disk_tools_v1_2,Disk Tools v1.2,cd/util/Disk Tools v1.2/,\n"
            "dos_3,dos,cd/util/dos/,\n",
            out.str());
  EXPECT_EQ("tavrin /scan: 4 directories with files, 1 already areas, 0 left out, 3 rows written.\n", err.str());
  // Nothing was written anywhere.
  EXPECT_EQ(lf({"FileArea old", "    Download  files/cd/old/", "End FileArea", "FileArea dos",
                "    Download  /elsewhere/", "End FileArea"}),
            base::read_file_bytes("FILEAREA.CTL"));

  // Fed to /import, the rows become areas that /verify finds nothing wrong with.
  base::write_file_bytes("areas.csv", out.str());
  std::ostringstream import_out, import_err;
  EXPECT_EQ(0, run_import({"/import", "areas.csv"}, import_out, import_err)) << import_out.str() << import_err.str();
  std::ostringstream verify_out, verify_err;
  EXPECT_EQ(0, run_verify({"/verify"}, verify_out, verify_err)) << verify_out.str();
  EXPECT_NE(std::string::npos,
            base::read_file_bytes("FILEAREA.CTL").find("FileArea disk_tools_v1_2\n    ACS       Sysop\n"
                                                       "    Desc      Disk Tools v1.2\n"
                                                       "    Download  files/cd/util/Disk Tools v1.2/\n"));
  // A second scan finds nothing new.
  std::ostringstream again, again_err;
  EXPECT_EQ(0, run_scan({"/scan", "files/cd"}, again, again_err));
  EXPECT_EQ("name,desc,download,division\n", again.str());
}

// With ADD_FB_PATH YES a directory outside the file base would be joined to it: left out, said.
TEST_F(ScanTest, DirectoriesOutsideTheFileBaseAreLeftOut) {
  make_tree();
  file("other/a/a.zip");
  std::ostringstream out, err;
  EXPECT_EQ(0, run_scan({"/scan", "other"}, out, err));
  EXPECT_EQ("name,desc,download,division\n", out.str());
  EXPECT_NE(std::string::npos, err.str().find("other/a/: left out - it lies outside FILEBASE_PATH")) << err.str();
}

TEST_F(ScanTest, MissingDirectoryOrConfigurationIsExitCodeTwo) {
  make_tree();
  std::ostringstream out, err;
  EXPECT_EQ(2, run_scan({"/scan", "nothere"}, out, err));
  EXPECT_EQ(2, run_scan({"/scan", "files", "/cfg=missing.cfg"}, out, err));
  EXPECT_EQ(2, run_scan({"/scan"}, out, err));
  EXPECT_EQ("", out.str());
}

}  // namespace
}  // namespace shell
