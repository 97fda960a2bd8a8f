#include "base/fs/temp_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/fs/disk.h"
#include "base/fs/site.h"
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

}  // namespace
}  // namespace base::fs
