/*
 * Checks file_exists against a temporary directory of regular files, directories, dot-names, a
 * name with brackets and symbolic links to a file, a directory and nothing. Each case pairs a name
 * or pattern with the answer it must give, covering case, trailing slashes, patterns in the last
 * part only, and a name holding a NUL.
 */
#include "base/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/test/temp_dir.h"

namespace base {
namespace {

TEST(FileExists, TrueOnlyForOrdinaryFiles) {
  TempDir dir;
  ASSERT_EQ(0, ::mkdir("sub", 0755));
  // A directory, so "*.LOG" matches only it and must give false.
  ASSERT_EQ(0, ::mkdir("DIRS.LOG", 0755));
  write_file_bytes("FILEAREA.CTL", "");
  write_file_bytes(".hidden", "");
  // Patterns skip the leading dot: "*.DOT" and "?A.DOT" miss it, ".*.DOT" finds it.
  write_file_bytes(".A.DOT", "");
  write_file_bytes("sub/inner.txt", "");
  // The brackets are plain bytes, so "a[1]*" matches this name while "[a]*" matches nothing.
  write_file_bytes("a[1].bak", "");
  ASSERT_EQ(0, ::symlink("FILEAREA.CTL", "link.ctl"));
  ASSERT_EQ(0, ::symlink("sub", "link.dir"));
  // stat follows the link and fails, so a dangling link is no ordinary file.
  ASSERT_EQ(0, ::symlink("nowhere", "dangling"));
  const struct {
    std::string name;
    bool want;
  } kCases[] = {
      {"FILEAREA.CTL", true},
      {"filearea.ctl", false},  // names are the system's: case counts
      {dir.path() + "FILEAREA.CTL", true},
      {"sub", false},
      {"sub/", false},
      {"FILEAREA.CTL/", false},
      {".hidden", true},  // named exactly, a dot-name is an ordinary file
      {"*.CTL", true},
      {"FILE????.CTL", true},
      {"*", true},
      {"*.LOG", false},  // only a directory matches
      {"*.DOT", false},
      {"?A.DOT", false},  // patterns skip a leading "."
      {".*.DOT", true},
      {"sub/*.txt", true},
      {"sub/inner.txt", true},
      {"s*/inner.txt", false},
      {"a[1]*", true},
      {"[a]*", false},  // only "*" and "?" are patterns
      {"link.ctl", true},
      {"link.dir", false},
      {"dangling", false},
      {"", false},
      {"nodir/FILEAREA.CTL", false},
      {"nodir/*", false},
      {std::string("FILE\0AREA.CTL", 13), false},
  };
  for (const auto& c : kCases) {
    // PrintToString keeps the embedded NUL of the last case visible in the trace.
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(c.want, file_exists(c.name));
  }
}

}  // namespace
}  // namespace base
