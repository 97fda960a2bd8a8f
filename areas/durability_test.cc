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

#include "areas/block_writer.h"
#include "areas/division_insert.h"
#include "base/test/recording_disk.h"
#include "base/test/temp_dir.h"

namespace areas {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

const std::string kCtl = "FileDivisionBegin games Games\nFileDivisionEnd\n";
const std::vector<PlacedBlock> kBlocks = {{"games", {"FileArea new", "End FileArea", ""}}};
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
  void insert(const std::string& path) {
    InsertionHooks hooks;
    hooks.disk = &disk_;
    insert_blocks_in_divisions(kBlocks, path, kBackupName, hooks);
  }
};

const Calls kBackup = {"write tavr.$$$.tavr-*", "sync tavr.$$$.tavr-*", "rename tavr.$$$.tavr-* > tavr.$$$",
                       "sync-dir <cwd>"};

TEST_F(DurabilityTest, InsertionSyncsBackupAndNewFileBeforeTheirRenames) {
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/FILEAREA.CTL", kCtl);
  insert("bbs/FILEAREA.CTL");
  Calls expected = {"link <new> > tavr.$$$.tavr-*", "link <new> > FILEAREA.CTL.tavr-*"};
  expected.insert(expected.end(), kBackup.begin(), kBackup.end());
  expected.insert(expected.end(), {"write FILEAREA.CTL.tavr-*", "sync FILEAREA.CTL.tavr-*",
                                   "rename FILEAREA.CTL.tavr-* > FILEAREA.CTL", "sync-dir bbs"});
  EXPECT_EQ(expected, calls());
}

TEST_F(DurabilityTest, AppendPutsItsJournalOnDiskFirst) {
  base::write_file_bytes("FILEAREA.CTL", kCtl);
  append_block("FILEAREA.CTL", {"FileArea new", "End FileArea", ""}, &disk_);
  EXPECT_EQ((Calls{"reserve FILEAREA.CTL", "link <new> > FILEAREA.CTL.tavr-*", "write FILEAREA.CTL.tavr-*",
                   "sync FILEAREA.CTL.tavr-*", "rename FILEAREA.CTL.tavr-* > FILEAREA.CTL.tavr-journal",
                   "sync-dir <cwd>", "write FILEAREA.CTL", "sync FILEAREA.CTL", "unlink FILEAREA.CTL.tavr-journal",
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
  Calls expected = {"link <new> > tavr.$$$.tavr-*", "link <new> > FILEAREA.CTL.tavr-*"};
  expected.insert(expected.end(), kBackup.begin(), kBackup.end());
  expected.insert(expected.end(),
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
                   "unlink FILEAREA.CTL.tavr-*", "unlink FILEAREA.CTL.tavr-*", "unlink FILEAREA.CTL.tavr-journal",
                   "sync-dir <cwd>"});
  EXPECT_EQ(expected, calls());
  EXPECT_EQ(base::read_file_bytes("FILEAREA.CTL"), base::read_file_bytes("ALSO.CTL"));
}

}  // namespace
}  // namespace areas
