#include "base/fs/disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "base/test/temp_dir.h"

namespace base::fs {
namespace {

// The real disk's own answers, not only that the calls are made: a sync that does nothing, or a
// failed one taken for done, would leave a rename or a write to vanish with the next power cut.
TEST(RealDiskTest, SyncsSayWhenTheyCouldNotBeMade) {
  TempDir dir;
  write_file_bytes("file", "x");
  const UniqueFd file(::open("file", O_RDWR));
  const UniqueFd readable(::open(".", O_RDONLY | O_DIRECTORY));
  const UniqueFd path_only(::open(".", O_PATH | O_DIRECTORY));
  int closed = ::open("file", O_RDONLY);
  ::close(closed);
  RealDisk disk;
  EXPECT_EQ(0, disk.sync(file.get()));
  EXPECT_EQ(EBADF, disk.sync(closed));
  EXPECT_EQ(0, disk.sync_directory(readable.get()));
  EXPECT_EQ(EACCES, disk.sync_directory(path_only.get()));  // held as a path: not synced
  EXPECT_EQ(EBADF, disk.sync_directory(closed));
  EXPECT_EQ(0, disk.write_at(file.get(), "y", 0));
  EXPECT_EQ(EBADF, disk.write_at(closed, "y", 0));
  EXPECT_EQ("y", read_file_bytes("file"));
}

}  // namespace
}  // namespace base::fs
