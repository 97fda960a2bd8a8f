// The areas.toml's whole replacement, seen through a recording disk: the new content is written
// and synced, the old file itself becomes the backup (or, where it cannot be linked, a copy
// written, synced and named), then the new content takes the file's place; nothing changes until
// the transaction commits.
#include "areas/ng/format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/test/recording_disk.h"
#include "base/test/temp_dir.h"

namespace areas::ng {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class NgReplacementTest : public testing::Test {
 protected:
  // Replaces bbs/areas.toml by `text` with the backup "tavr.$$$"; `commit` or not.
  void replace(const std::string& text, bool commit) { replace(text, commit, disk_); }
  void replace(const std::string& text, bool commit, base::RecordingDisk& disk) {
    std::optional<base::fs::FileLock> lock =
        base::fs::lock_for_writing({"bbs/areas.toml"}, {}, disk);
    ASSERT_TRUE(lock);
    base::fs::Transaction transaction(disk);
    prepare_text_replacement(lock->file(0), text, "tavr.$$$", transaction, disk);
    EXPECT_EQ("old\n", base::read_file_bytes("bbs/areas.toml"));  // prepared, not yet changed
    if (commit) transaction.commit();
  }
  Calls calls() const { return calls(disk_); }
  static Calls calls(const base::RecordingDisk& disk) {
    Calls out = disk.only({"write", "sync", "sync-dir", "rename", "link"});
    const std::string cwd = fs::current_path().filename().string();
    for (std::string& c : out) {
      if (const auto at = c.find(cwd); at != std::string::npos) c.replace(at, cwd.size(), "<cwd>");
    }
    return out;
  }
  base::TempDir dir_;
  base::RecordingDisk disk_;
};

TEST_F(NgReplacementTest, NewContentOnDiskThenTheOldFileBecomesTheBackup) {
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/areas.toml", "old\n");
  replace("old\n\n[[area]]\n", true);
  EXPECT_EQ((Calls{"link <new> > areas.toml.tavr-*", "write areas.toml.tavr-*",
                   "sync areas.toml.tavr-*", "link areas.toml > tavr.$$$.tavr-*", "sync-dir <cwd>",
                   "link <new> > areas.toml.tavr-*", "write areas.toml.tavr-*",
                   "sync areas.toml.tavr-*", "rename areas.toml.tavr-* > areas.toml.tavr-journal",
                   "sync-dir bbs", "rename tavr.$$$.tavr-* > tavr.$$$", "sync-dir <cwd>",
                   "rename areas.toml.tavr-* > areas.toml", "sync-dir bbs", "sync-dir bbs"}),
            calls());
  EXPECT_EQ("old\n\n[[area]]\n", base::read_file_bytes("bbs/areas.toml"));
  EXPECT_EQ("old\n", base::read_file_bytes("tavr.$$$"));  // no closing lines: TOML still
  EXPECT_EQ(1u, fs::hard_link_count("tavr.$$$"));
}

TEST_F(NgReplacementTest, BackupCopiedWhereTheFileCannotBeLinked) {
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/areas.toml", "old\n");
  base::NoBackupLinkDisk disk;
  replace("new\n", true, disk);
  EXPECT_EQ(
      (Calls{"link <new> > areas.toml.tavr-*", "write areas.toml.tavr-*", "sync areas.toml.tavr-*",
             "link <new> > tavr.$$$.tavr-*", "write tavr.$$$.tavr-*", "sync tavr.$$$.tavr-*",
             "rename tavr.$$$.tavr-* > tavr.$$$", "sync-dir <cwd>",
             "rename areas.toml.tavr-* > areas.toml", "sync-dir bbs"}),
      calls(disk));
  EXPECT_EQ("new\n", base::read_file_bytes("bbs/areas.toml"));
  EXPECT_EQ("old\n", base::read_file_bytes("tavr.$$$"));
}

TEST_F(NgReplacementTest, WithoutTheCommitTheFileStaysAsItWas) {
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/areas.toml", "old\n");
  replace("new\n", false);
  EXPECT_EQ("old\n", base::read_file_bytes("bbs/areas.toml"));
  EXPECT_EQ(1u, fs::hard_link_count("bbs/areas.toml"));  // the backup's name went again
  for (const auto& entry : fs::directory_iterator("bbs"))
    EXPECT_EQ("areas.toml", entry.path().filename());
}

}  // namespace
}  // namespace areas::ng
