#include "areas/directory_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/test/temp_dir.h"

namespace areas {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> paths_of(const TreeScan& scan) {
  std::vector<std::string> out;
  for (const FileDirectory& d : scan.directories) out.push_back(d.path + " " + d.name);
  return out;
}

class ScanTreeTest : public testing::Test {
 protected:
  base::TempDir dir_;
};

// Directories with a file, in name order, each before those below it; empty ones and ones with
// only directories are passed over; a link to a file is a file.
TEST_F(ScanTreeTest, FindsTheDirectoriesThatHoldFilesInNameOrder) {
  base::touch_file("cd/util/zip/pkzip.exe");
  base::touch_file("cd/util/arc.exe");
  base::touch_file("cd/games/b.zip");
  base::touch_file("cd/games/A Game/a.zip");
  fs::create_directories("cd/empty/deeper");
  fs::create_directories("cd/links");
  fs::create_symlink("../games/b.zip", "cd/links/b.zip");
  const TreeScan scan = scan_tree("cd");
  EXPECT_EQ(0, scan.error);
  EXPECT_EQ((std::vector<std::string>{"cd/games/ games", "cd/games/A Game/ A Game",
                                      "cd/links/ links", "cd/util/ util", "cd/util/zip/ zip"}),
            paths_of(scan));
}

// A link to a directory is followed only into the tree, and no directory is walked twice.
TEST_F(ScanTreeTest, LinksOutOfTheTreeAreNotFollowed) {
  base::touch_file("outside/secret/s.txt");
  base::touch_file("cd/a/a.zip");
  fs::create_directory_symlink("../../outside", "cd/a/out");
  fs::create_directory_symlink("..", "cd/a/loop");   // back into the tree: walked once
  fs::create_directory_symlink("../a", "cd/again");  // the same directory under another name
  const TreeScan scan = scan_tree("cd/");
  EXPECT_EQ((std::vector<std::string>{"cd/a/ a"}), paths_of(scan));
}

TEST_F(ScanTreeTest, RootThatIsNoDirectoryIsAnError) {
  base::touch_file("plain.txt");
  EXPECT_EQ(ENOTDIR, scan_tree("plain.txt").error);
  EXPECT_EQ(ENOENT, scan_tree("missing").error);
  // The root itself counts when it holds files.
  EXPECT_EQ((std::vector<std::string>{"./ " + fs::current_path().filename().string()}),
            paths_of(scan_tree(".")));
}

TEST(AreaName, MadeFromTheDirectorysNameAsMaximusReadsIt) {
  const struct {
    std::string directory;
    std::string name;
  } kCases[] = {
      {"Games", "games"},
      {"DOS Games", "dos_games"},
      {"v1.2;old%", "v1_2_old_"},
      {"Gr\xC3\x9Cn", "gr\x81n"},  // Ü: lower case in code page 437
      {"\xE2\x82\xAC"
       "uro",
       "_uro"},  // the euro sign has no form
      {"", "_"},
      {"tab\there", "tab_here"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(c.name, area_name_for(c.directory));
  }
}

TEST(AreaName, UniqueAgainstWhatIsTakenWithoutRegardToCase) {
  std::set<std::string> taken = {"GAMES", "GAMES_2", "UTIL"};
  EXPECT_EQ("games_3", unique_name("games", taken));
  EXPECT_EQ("games_4", unique_name("games", taken));
  EXPECT_EQ("new", unique_name("new", taken));
  EXPECT_EQ("NEW_2", unique_name("NEW", taken));
}

}  // namespace
}  // namespace areas
