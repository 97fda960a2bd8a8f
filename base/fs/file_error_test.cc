/*
 * Checks that error_number turns each system error met on a path into the program's own error
 * number.
 */
#include "base/fs/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/test/temp_dir.h"

namespace base::fs {
namespace {

TEST(FileError, SystemErrorsMapOntoTheProgramsNumbers) {
  TempDir dir;
  // ENOENT gives 2 only when the path's directory exists; "nodir/missing" has no such directory,
  // so it expects 3.
  const struct {
    int err;
    const char* path;
    int want;
  } kCases[] = {
      {ENOENT, "missing", 2}, {ENOENT, "nodir/missing", 3},
      {ENOTDIR, "a/b", 3},    {EMFILE, "x", 4},
      {ENFILE, "x", 4},       {EACCES, "x", 5},
      {EROFS, "x", 5},        {EISDIR, "x", 5},
      {ENOSPC, "x", 101},     {EFBIG, "x", 101},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.want, error_number(c.err, c.path));
  }
}

}  // namespace
}  // namespace base::fs
