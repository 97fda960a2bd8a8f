// The areas.toml's whole replacement, seen through a recording disk: the backup (the old file
// byte for byte) is written, synced and named before the new content, itself synced, takes the
// file's place; nothing changes until the transaction commits.
#include "areas/ng_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "base/test/recording_disk.h"
#include "base/test/temp_dir.h"
#include "base/transaction.h"

namespace areas {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

class NgReplacementTest : public testing::Test {
 protected:
  // Replaces bbs/areas.toml by `text` with the backup "tavr.$$$"; `commit` or not.
  void replace(const std::string& text, bool commit) {
    std::optional<base::FileLock> lock = base::lock_for_writing({"bbs/areas.toml"}, {}, disk_);
    ASSERT_TRUE(lock);
    base::Transaction transaction(disk_);
    prepare_text_replacement(lock->file(0), text, "tavr.$$$", transaction, disk_);
    EXPECT_EQ("old\n", base::read_file_bytes("bbs/areas.toml"));  // prepared, not yet changed
    if (commit) transaction.commit();
  }
  Calls calls() const {
    Calls out = disk_.only({"write", "sync", "sync-dir", "rename"});
    const std::string cwd = fs::current_path().filename().string();
    for (std::string& c : out) {
      if (const auto at = c.find(cwd); at != std::string::npos) c.replace(at, cwd.size(), "<cwd>");
    }
    return out;
  }
  base::TempDir dir_;
  base::RecordingDisk disk_;
};

TEST_F(NgReplacementTest, BackupFirstThenTheNewContentByARename) {
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/areas.toml", "old\n");
  replace("old\n\n[[area]]\n", true);
  EXPECT_EQ(
      (Calls{"write tavr.$$$.tavr-*", "sync tavr.$$$.tavr-*", "rename tavr.$$$.tavr-* > tavr.$$$",
             "sync-dir <cwd>", "write areas.toml.tavr-*", "sync areas.toml.tavr-*",
             "rename areas.toml.tavr-* > areas.toml", "sync-dir bbs"}),
      calls());
  EXPECT_EQ("old\n\n[[area]]\n", base::read_file_bytes("bbs/areas.toml"));
  EXPECT_EQ("old\n", base::read_file_bytes("tavr.$$$"));
}

TEST_F(NgReplacementTest, WithoutTheCommitTheFileStaysAsItWas) {
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/areas.toml", "old\n");
  replace("new\n", false);
  EXPECT_EQ("old\n", base::read_file_bytes("bbs/areas.toml"));
  for (const auto& entry : fs::directory_iterator("bbs"))
    EXPECT_EQ("areas.toml", entry.path().filename());
}

}  // namespace
}  // namespace areas
