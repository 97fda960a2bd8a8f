// The order in which the writers put things on disk, seen through a recording disk: every new
// file is synced before it takes a name, every rename and link is followed by a sync of its
// directory, a journal is on disk before the first byte of a file changes, and a changed file is
// synced before its journal goes. A dropped or late sync shows here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "areas/ctl/block_writer.h"
#include "areas/ctl/division_insert.h"
#include "areas/ctl/test/insert_blocks.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/test/locked_write.h"
#include "base/test/recording_disk.h"
#include "base/test/temp_dir.h"
#include "base/version.h"

namespace areas::ctl {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

const std::string kCtl = "FileDivisionBegin games Games\nFileDivisionEnd\n";
const std::vector<model::PlacedBlock> kBlocks = {{"games", {"FileArea new", "End FileArea", ""}}};
const Calls kDurable = {"sync", "sync-dir", "rename", "link", "unlink"};

class DurabilityTest : public testing::Test {
 protected:
  base::TempDir dir_;
  base::RecordingDisk disk_;

  // The calls, the current directory's name as "<cwd>".
  Calls calls() const {
    Calls out = disk_.calls();
    const std::string cwd = fs::current_path().filename().string();
    for (std::string& c : out) {
      if (const auto at = c.find(cwd); at != std::string::npos) c.replace(at, cwd.size(), "<cwd>");
    }
    return out;
  }
  void insert(const std::string& path) { insert_blocks(kBlocks, path, {}, disk_); }
};

// The backup as a copy of the old file: written beside its name, synced, renamed, its directory
// synced.
const Calls kBackup = {"link <new> > tavr.$$$.tavr-*", "write tavr.$$$.tavr-*",
                       "sync tavr.$$$.tavr-*", "rename tavr.$$$.tavr-* > tavr.$$$",
                       "sync-dir <cwd>"};

// The new file written and synced first; then the old file itself linked beside the backup's
// name; the journal that records both renames, on disk before either; the backup's name, then the
// new file renamed over the control file and its directory synced; the journal removed; only then
// the backup's closing lines, appended to the old file, which is the backup alone now, and synced.
// A kill anywhere leaves the backup's name as it was or the old file alone, never a second name of
// the control file.
TEST_F(DurabilityTest, InsertionLinksTheBackupAndAppendsItsClosingLinesLast) {
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/FILEAREA.CTL", kCtl);
  insert("bbs/FILEAREA.CTL");
  EXPECT_EQ(
      (Calls{"link <new> > FILEAREA.CTL.tavr-*", "write FILEAREA.CTL.tavr-*",
             "sync FILEAREA.CTL.tavr-*", "link FILEAREA.CTL > tavr.$$$.tavr-*", "sync-dir <cwd>",
             "link <new> > FILEAREA.CTL.tavr-*", "write FILEAREA.CTL.tavr-*",
             "sync FILEAREA.CTL.tavr-*", "rename FILEAREA.CTL.tavr-* > FILEAREA.CTL.tavr-journal",
             "sync-dir bbs", "rename tavr.$$$.tavr-* > tavr.$$$", "sync-dir <cwd>",
             "rename FILEAREA.CTL.tavr-* > FILEAREA.CTL", "sync-dir bbs",
             "unlink FILEAREA.CTL.tavr-journal", "sync-dir bbs", "write tavr.$$$",
             "sync tavr.$$$"}),
      calls());
  EXPECT_EQ(kCtl + "\n%backup-file created by Tavrin " + base::kVersion + "\n",
            base::read_file_bytes("tavr.$$$"));
}

// Where the system will not link the file (another user's file under protected_hardlinks, another
// file system), the backup is a copy as before, on disk and named before the new file is written.
TEST_F(DurabilityTest, InsertionCopiesTheBackupWhereNoLinkIsAllowed) {
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/FILEAREA.CTL", kCtl);
  base::NoBackupLinkDisk disk;
  insert_blocks(kBlocks, "bbs/FILEAREA.CTL", {}, disk);
  Calls calls = disk.calls();
  const std::string cwd = fs::current_path().filename().string();
  for (std::string& c : calls) {
    if (const auto at = c.find(cwd); at != std::string::npos) c.replace(at, cwd.size(), "<cwd>");
  }
  // The new file written for the link goes; then the order of a copied backup.
  Calls expected = {"link <new> > FILEAREA.CTL.tavr-*", "write FILEAREA.CTL.tavr-*",
                    "sync FILEAREA.CTL.tavr-*", "unlink FILEAREA.CTL.tavr-*",
                    "link <new> > FILEAREA.CTL.tavr-*"};
  expected.insert(expected.end(), kBackup.begin(), kBackup.end());
  expected.insert(expected.end(), {"write FILEAREA.CTL.tavr-*", "sync FILEAREA.CTL.tavr-*",
                                   "rename FILEAREA.CTL.tavr-* > FILEAREA.CTL", "sync-dir bbs"});
  EXPECT_EQ(expected, calls);
  EXPECT_EQ(kCtl + "\n%backup-file created by Tavrin " + base::kVersion + "\n",
            base::read_file_bytes("tavr.$$$"));
}

TEST_F(DurabilityTest, AppendPutsItsJournalOnDiskFirst) {
  base::write_file_bytes("FILEAREA.CTL", kCtl);
  base::write_locked(
      {"FILEAREA.CTL"},
      [&](base::fs::FileLock& lock, base::fs::Transaction& transaction) {
        prepare_append(lock.file(0), std::vector<std::string>{"FileArea new", "End FileArea", ""},
                       transaction, disk_);
      },
      disk_);
  EXPECT_EQ((Calls{"reserve FILEAREA.CTL", "link <new> > FILEAREA.CTL.tavr-*",
                   "write FILEAREA.CTL.tavr-*", "sync FILEAREA.CTL.tavr-*",
                   "rename FILEAREA.CTL.tavr-* > FILEAREA.CTL.tavr-journal", "sync-dir <cwd>",
                   "write FILEAREA.CTL", "sync FILEAREA.CTL", "unlink FILEAREA.CTL.tavr-journal",
                   "sync-dir <cwd>"}),
            calls());
}

// A control file with a second name is rewritten in place: the old content copied aside and
// synced, the space reserved, the journal on disk, then the copy into the file and its sync, and
// only then do the temporary files and the journal go.
TEST_F(DurabilityTest, RewriteInPlaceIsJournalledAndSyncedBeforeItsJournalGoes) {
  base::write_file_bytes("FILEAREA.CTL", kCtl);
  fs::create_hard_link("FILEAREA.CTL", "ALSO.CTL");
  insert("FILEAREA.CTL");
  Calls expected = {"link <new> > FILEAREA.CTL.tavr-*"};
  expected.insert(expected.end(), kBackup.begin(), kBackup.end());
  expected.insert(
      expected.end(),
      {"write FILEAREA.CTL.tavr-*", "sync FILEAREA.CTL.tavr-*",
       // the old content, aside
       "link <new> > FILEAREA.CTL.tavr-*", "write FILEAREA.CTL.tavr-*", "sync FILEAREA.CTL.tavr-*",
       "reserve FILEAREA.CTL",
       // the journal
       "link <new> > FILEAREA.CTL.tavr-*", "write FILEAREA.CTL.tavr-*", "sync FILEAREA.CTL.tavr-*",
       "rename FILEAREA.CTL.tavr-* > FILEAREA.CTL.tavr-journal", "sync-dir <cwd>",
       // the copy into the file
       "write FILEAREA.CTL", "truncate FILEAREA.CTL", "sync FILEAREA.CTL",
       // the new and the old content's temporary files, then the journal
       "unlink FILEAREA.CTL.tavr-*", "unlink FILEAREA.CTL.tavr-*",
       "unlink FILEAREA.CTL.tavr-journal", "sync-dir <cwd>"});
  EXPECT_EQ(expected, calls());
  EXPECT_EQ(base::read_file_bytes("FILEAREA.CTL"), base::read_file_bytes("ALSO.CTL"));
}

}  // namespace
}  // namespace areas::ctl
