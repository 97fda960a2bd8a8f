#include "base/file_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace base {
namespace {

// What the sysop reads on standard error after a failed file operation: the runtime error line,
// then the file and the cause, with control characters of the name escaped.
TEST(FileError, ReportNamesTheFileAndTheCause) {
  const auto report = [](int e, const std::string& path, FileOp op) {
    try {
      fail_errno(e, path, op);
    } catch (const RuntimeError& error) {
      return error_report(error);
    }
    return std::string();
  };
  EXPECT_EQ("Runtime error 101 at 00010050.\r\nTavrin: /bbs/FILEAREA.CTL: No space left on device (writing)\r\n",
            report(ENOSPC, "/bbs/FILEAREA.CTL", FileOp::kWrite));
  EXPECT_EQ("Runtime error 5 at 00010020.\r\nTavrin: /bbs/FILEAREA.CTL: Permission denied (creating)\r\n",
            report(EACCES, "/bbs/FILEAREA.CTL", FileOp::kCreate));
  // An error the table has no number for is no full disk: its own number, and the system's text.
  EXPECT_EQ("Runtime error 100 at 00010040.\r\nTavrin: /bbs/a\\x1b[2Jb: Input/output error (reading)\r\n",
            report(EIO, "/bbs/a\x1b[2Jb", FileOp::kRead));
  try {
    fail_file(5, FileOp::kOpenAppend, "FILEAREA.CTL", "write-protected (mode 0444) - Tavrin leaves it as it is");
  } catch (const RuntimeError& error) {
    EXPECT_EQ("Tavrin: FILEAREA.CTL: write-protected (mode 0444) - Tavrin leaves it as it is (opening to write)\r\n",
              cause_line(error));
  }
  // Faults of Tavrin itself name no file: the runtime error line alone.
  try {
    fail_file(103, FileOp::kClose);
  } catch (const RuntimeError& error) {
    EXPECT_EQ("Runtime error 103 at 00010060.\r\n", error_report(error));
  }
}

}  // namespace
}  // namespace base
