#include "base/error_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <regex>
#include <string>

#include "base/fs/file_error.h"
#include "base/line_reader.h"
#include "base/line_writer.h"
#include "base/test/temp_dir.h"

namespace base {
namespace {

using fs::fail_errno;
using fs::fail_file;
using fs::FileOp;
using fs::location_of;
using fs::RuntimeError;

// What the sysop reads on standard error after a failed file operation: the runtime error line,
// then the file and the cause, with control characters of the name escaped.
TEST(ErrorReport, NamesTheFileAndTheCause) {
  const auto report = [](int e, const std::string& path, FileOp op) {
    try {
      fail_errno(e, path, op);
    } catch (const RuntimeError& error) {
      return error_report(error);
    }
    return std::string();
  };
  EXPECT_EQ(
      "Runtime error 101 at 00010050.\r\nTavrin: /bbs/FILEAREA.CTL: No space left on device "
      "(writing)\r\n",
      report(ENOSPC, "/bbs/FILEAREA.CTL", FileOp::kWrite));
  EXPECT_EQ(
      "Runtime error 5 at 00010020.\r\nTavrin: /bbs/FILEAREA.CTL: Permission denied (creating)\r\n",
      report(EACCES, "/bbs/FILEAREA.CTL", FileOp::kCreate));
  // An error the table has no number for is no full disk: its own number, and the system's text.
  EXPECT_EQ(
      "Runtime error 100 at 00010040.\r\nTavrin: /bbs/a\\x1b[2Jb: Input/output error (reading)\r\n",
      report(EIO, "/bbs/a\x1b[2Jb", FileOp::kRead));
  try {
    fail_file(5, FileOp::kOpenAppend, "FILEAREA.CTL",
              "write-protected (mode 0444) - Tavrin leaves it as it is");
  } catch (const RuntimeError& error) {
    EXPECT_EQ(
        "Tavrin: FILEAREA.CTL: write-protected (mode 0444) - Tavrin leaves it as it is (opening to "
        "write)\r\n",
        cause_line(error));
  }
  // Faults of Tavrin itself name no file: the runtime error line alone.
  try {
    fail_file(103, FileOp::kClose);
  } catch (const RuntimeError& error) {
    EXPECT_EQ("Runtime error 103 at 00010060.\r\n", error_report(error));
  }
}

// A failed file operation ends with its number and the location of the operation, which the
// report line shows as eight hex digits.
TEST(FileError, FailedOperationsCarryTheirNumberAndLocation) {
  TempDir dir;
  ASSERT_EQ(0, ::mkdir("dir", 0755));
  const struct {
    const char* name;
    bool append;
    int want;
    FileOp op;
  } kCases[] = {
      {"missing.ctl", false, 2, FileOp::kOpenRead},
      {"nodir/x.ctl", false, 3, FileOp::kOpenRead},
      {"dir", true, 5, FileOp::kCreate},
      {"/dev/full", true, 101, FileOp::kFlush},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      if (c.append) {
        LineWriter f = LineWriter::create(c.name);
        f.write_line("x");
        f.close();
      } else {
        LineReader::open(c.name);
      }
      ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(c.want, e.number);
      EXPECT_EQ(location_of(c.op), e.location);
      EXPECT_TRUE(std::regex_match(
          runtime_error_line(e.number, e.location),
          std::regex("Runtime error " + std::to_string(c.want) + " at [0-9A-F]{8}\\.\r\n")));
    }
  }
  EXPECT_EQ("Runtime error 101 at 000100A0.\r\n", runtime_error_line(101, 0x000100A0));
}

}  // namespace
}  // namespace base
