#include "base/fs/temp_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/site.h"
#include "base/test/recording_disk.h"
#include "base/test/temp_dir.h"

namespace base::fs {
namespace {

namespace stdfs = std::filesystem;

// What a killed run left beside a file is removed by the next one; what a run at work holds
// (its temporary file stays locked while it lives) is not, nor anything but Tavrin's own names,
// and a leftover's name goes without its file being opened for writing.
TEST(TempFileTest, StaleTemporariesGoAndThoseAtWorkStay) {
  TempDir dir;
  write_file_bytes("FILEAREA.CTL", "x");
  const Site site = find_site("FILEAREA.CTL");
  std::optional<TempFile> at_work(std::in_place, site, real_disk());
  write_file_bytes("FILEAREA.CTL.tavr-dead01", "left by a killed run");
  write_file_bytes("FILEAREA.CTL.tavr-toolong1", "not a name of Tavrin's");
  write_file_bytes("OTHER.CTL.tavr-dead02", "another file's");
  // A second name of a file outside: only the name goes, the file keeps its bytes and mode.
  write_file_bytes("precious", "precious");
  ASSERT_EQ(0, ::chmod("precious", 0444));
  stdfs::create_hard_link("precious", "FILEAREA.CTL.tavr-link03");
  remove_stale_temps(site, real_disk());
  EXPECT_TRUE(stdfs::exists(dir.path() + at_work->name()));
  EXPECT_FALSE(stdfs::exists("FILEAREA.CTL.tavr-dead01"));
  EXPECT_FALSE(stdfs::exists("FILEAREA.CTL.tavr-link03"));
  EXPECT_TRUE(stdfs::exists("FILEAREA.CTL.tavr-toolong1"));
  EXPECT_TRUE(stdfs::exists("OTHER.CTL.tavr-dead02"));
  EXPECT_EQ("precious", read_file_bytes("precious"));
  EXPECT_EQ(1u, stdfs::hard_link_count("precious"));
  // Once its run lets go, it is a leftover like the others.
  const std::string name = at_work->name();
  at_work->give_away();
  at_work.reset();
  remove_stale_temps(site, real_disk());
  EXPECT_FALSE(stdfs::exists(name));
}

// The last name of the current directory, as the recording disk names it.
std::string current_leaf(const TempDir& dir) {
  return stdfs::path(dir.path()).parent_path().filename().string();
}

// Publishing: the content on disk before the rename, the directory on disk after it, and the
// name gone from the temporary file; content already on disk is not synced twice.
TEST(TempFileTest, PublishSyncsRenamesThenSyncsTheDirectory) {
  TempDir dir;
  write_file_bytes("FILEAREA.CTL", "old");
  const Site site = find_site("FILEAREA.CTL");
  for (const TempFile::Content content : {TempFile::Content::kToSync, TempFile::Content::kOnDisk}) {
    RecordingDisk disk;
    TempFile temp(site, disk);
    ASSERT_EQ(0, disk.write(temp.fd(), "new"));
    temp.publish(site, "FILEAREA.CTL", content);
    std::vector<std::string> expected = {"rename FILEAREA.CTL.tavr-* > FILEAREA.CTL",
                                         "sync-dir " + current_leaf(dir)};
    if (content == TempFile::Content::kToSync)
      expected.insert(expected.begin(), "sync FILEAREA.CTL.tavr-*");
    EXPECT_EQ(expected, disk.only({"sync", "sync-dir", "rename"}));
    EXPECT_EQ("new", read_file_bytes("FILEAREA.CTL"));
    EXPECT_FALSE(has_temps(site));
  }
}

// A recording disk that refuses one kind of call with EIO.
class RefusingDisk : public RecordingDisk {
 public:
  explicit RefusingDisk(std::string refused) : refused_(std::move(refused)) {}
  int sync(int fd) override { return refused_ == "sync" ? EIO : RecordingDisk::sync(fd); }
  int sync_directory(int d) override {
    return refused_ == "sync-dir" ? EIO : RecordingDisk::sync_directory(d);
  }
  int rename_at(int a, const std::string& f, int b, const std::string& t) override {
    return refused_ == "rename" ? EIO : RecordingDisk::rename_at(a, f, b, t);
  }

 private:
  std::string refused_;
};

// Each step that fails ends the run naming what failed. Before the rename the target keeps its
// old content and the temporary name goes; after it (the directory's sync) the new file keeps
// the name, which the temporary object no longer owns and so never removes.
TEST(TempFileTest, PublishFailuresNameTheirFileAndKeepTheTargetWhole) {
  TempDir dir;
  const struct {
    const char* refused;
    FileOp op;
    const char* named;
    const char* content;
  } kCases[] = {
      {"sync", FileOp::kSync, "the file", "old"},
      {"rename", FileOp::kRename, "the file", "old"},
      {"sync-dir", FileOp::kSync, "the directory", "new"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.refused);
    write_file_bytes("FILEAREA.CTL", "old");
    const Site site = find_site("FILEAREA.CTL");
    RefusingDisk disk(c.refused);
    try {
      TempFile temp(site, disk);
      ASSERT_EQ(0, disk.write(temp.fd(), "new"));
      temp.publish(site.directory(), site.leaf(), "the file", "the directory");
      ADD_FAILURE() << "published";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(c.op, e.op);
      EXPECT_EQ(c.named, e.path);
      EXPECT_EQ(EIO, e.errno_value);
    }
    EXPECT_EQ(c.content, read_file_bytes("FILEAREA.CTL"));
    EXPECT_FALSE(has_temps(site));
    // The temporary name is removed where the rename was not made, and only there.
    EXPECT_EQ(std::string(c.content) == "old" ? 1u : 0u, disk.only({"unlink"}).size());
  }
}

}  // namespace
}  // namespace base::fs
