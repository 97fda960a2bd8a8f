#include "base/fs/site.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/fs/file_error.h"
#include "base/test/temp_dir.h"

namespace base::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr uid_t kOther = 4321;  // a user who may write the shared directory, not root

// The reason the rule gave, or "" when the site was found.
std::string refusal(const std::string& path) {
  try {
    find_site(path);
  } catch (const RuntimeError& e) {
    return e.number == 5 ? e.reason : "error " + std::to_string(e.number);
  }
  return "";
}

class SiteTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(SiteTest, FollowsPathsAndLinksToTheFilesOwnDirectory) {
  stdfs::create_directories("bbs/real");
  write_file_bytes("bbs/real/areas.ctl", "x");
  stdfs::create_symlink("real/areas.ctl", "bbs/FILEAREA.CTL");
  stdfs::create_symlink(stdfs::absolute("bbs/real").string(), "bbs/abs");
  stdfs::create_symlink("real/missing.ctl", "bbs/DANGLING.CTL");
  const std::string here = stdfs::current_path().string();
  const struct {
    const char* path;
    std::string own;
    bool existed;
  } kCases[] = {
      {"bbs/FILEAREA.CTL", here + "/bbs/real/areas.ctl", true},
      {"./bbs/../bbs/abs/areas.ctl", here + "/bbs/real/areas.ctl", true},
      {"bbs/NEW.CTL", here + "/bbs/NEW.CTL", false},
      // A link to a file not there yet leads to where it will be made.
      {"bbs/DANGLING.CTL", here + "/bbs/real/missing.ctl", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const Site p = find_site(c.path);
    EXPECT_EQ(c.own, p.path());
    EXPECT_EQ(c.existed, p.existed());
    EXPECT_EQ(c.path, p.named());
  }
  // Without following the last name, a link stays what it is: a name to replace.
  const Site backup = find_site("bbs/FILEAREA.CTL", false);
  EXPECT_EQ(here + "/bbs/FILEAREA.CTL", backup.path());
  EXPECT_TRUE(S_ISLNK(backup.status().st_mode));
}

// The kernel's rule for links in shared directories: followed only when the link belongs to root,
// to the user running, or to the directory's owner. Anyone else's link is refused, wherever it
// stands on the way, with a reason that names it and its owner.
TEST_F(SiteTest, LinkOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  stdfs::create_directories("bbs/sub");
  write_file_bytes("victim", "precious");
  stdfs::create_symlink(stdfs::absolute("victim").string(), "bbs/FILEAREA.CTL");
  stdfs::create_symlink("sub", "bbs/dirlink");
  ASSERT_EQ(0, ::lchown("bbs/FILEAREA.CTL", kOther, kOther));
  ASSERT_EQ(0, ::lchown("bbs/dirlink", kOther, kOther));
  const std::string link = stdfs::current_path().string() + "/bbs/FILEAREA.CTL";
  EXPECT_EQ("the link " + link +
                " belongs to uid 4321, who may not lead Tavrin's writes elsewhere - not followed",
            refusal("bbs/FILEAREA.CTL"));
  EXPECT_NE("", refusal("bbs/dirlink/x.ctl"));
  // The link's owner owns the directory: the link is followed, as the kernel follows it.
  ASSERT_EQ(0, ::chown("bbs", kOther, kOther));
  EXPECT_EQ("", refusal("bbs/FILEAREA.CTL"));
  EXPECT_EQ("", refusal("bbs/dirlink/x.ctl"));
  // Root's own link in a directory of another user.
  ASSERT_EQ(0, ::lchown("bbs/FILEAREA.CTL", 0, 0));
  EXPECT_EQ("", refusal("bbs/FILEAREA.CTL"));
  EXPECT_EQ("precious", read_file_bytes("victim"));
}

// A folder that another user could have put on the way (renamed into a directory the BBS's
// group may write) proves nothing: its owner's links are not followed, wherever it lies below
// that directory; the same folder in a directory only root may write is the BBS's own.
TEST_F(SiteTest, FolderSwappedInByAnotherUserDoesNotVouchForItsLinks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
  ASSERT_EQ(0, ::chmod(".", 0755));
  write_file_bytes("victim", "precious");
  stdfs::create_directories("bbs/config/areas/file");
  stdfs::create_symlink(stdfs::absolute("victim").string(), "bbs/config/areas/file/areas.toml");
  for (const char* d : {"bbs/config", "bbs/config/areas", "bbs/config/areas/file"})
    ASSERT_EQ(0, ::chown(d, kOther, kOther));
  ASSERT_EQ(0, ::lchown("bbs/config/areas/file/areas.toml", kOther, kOther));
  const struct {
    mode_t bbs_mode;  // the BBS directory, root's
    bool followed;
  } kCases[] = {
      {0755, true},    // only root may have put config/ there: its owner's link counts
      {02775, false},  // the group may have swapped config/ in
      {0777, false},
      {01777, true},  // sticky: only config/'s owner (the link's) may have put it there
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bbs_mode);
    ASSERT_EQ(0, ::chmod("bbs", c.bbs_mode));
    EXPECT_EQ(c.followed, refusal("bbs/config/areas/file/areas.toml").empty())
        << refusal("bbs/config/areas/file/areas.toml");
  }
  ASSERT_EQ(0, ::chmod("bbs", 02775));
  EXPECT_NE(std::string::npos, refusal("bbs/config/areas/file/areas.toml")
                                   .find("the owner of a folder that others could have put there"));
  // Relative to a current directory below the shared one, the walk up finds it all the same.
  stdfs::current_path("bbs/config/areas");
  EXPECT_FALSE(refusal("file/areas.toml").empty());
  stdfs::current_path(dir_.path());
  EXPECT_EQ("precious", read_file_bytes("victim"));
}

TEST_F(SiteTest, MissingDirectoriesAndEndlessLinksEndByTheFileErrorRule) {
  stdfs::create_symlink("loop", "loop");
  EXPECT_EQ("error 3", refusal("nowhere/FILEAREA.CTL"));
  EXPECT_EQ("error 3", refusal("loop"));
  write_file_bytes("file", "x");
  EXPECT_EQ("error 3", refusal("file/FILEAREA.CTL"));
}

}  // namespace
}  // namespace base::fs
