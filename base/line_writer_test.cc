#include "base/line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/test/file_errors.h"
#include "base/test/same_bytes.h"
#include "base/test/temp_dir.h"

namespace base {
namespace {

const std::string kEof = "\x1A";

// Appends `lines` to the file `name` as a writer plans it (what the transaction then writes).
void append_lines(const std::string& name, const std::vector<std::string>& lines) {
  const fs::UniqueFd fd(::open(name.c_str(), O_RDWR | O_CLOEXEC));
  const AppendPlan plan = plan_append(fd.get(), name, lines);
  ASSERT_EQ(0, ::ftruncate(fd.get(), plan.from));
  ASSERT_EQ(0, fs::pwrite_all(fd.get(), plan.data, plan.from));
}

class LineWriterTest : public testing::Test {
 protected:
  TempDir dir_;
};

// New files are LF files, as Linux and Maximus for Linux read them; a copy of a CR LF file is
// made in CR LF.
TEST_F(LineWriterTest, CreateWritesItsLineEndsAndNothingElse) {
  for (const auto& [style, end] :
       {std::pair{LineEnd::kLf, "\n"}, std::pair{LineEnd::kCrLf, "\r\n"}}) {
    SCOPED_TRACE(end);
    write_file_bytes("out.txt", "old content that must go");
    LineWriter f = style == LineEnd::kLf ? LineWriter::create("out.txt")
                                         : LineWriter::create("out.txt", style);
    f.write("a");
    f.write("\xFE");
    f.end_line();
    f.write_line("");
    f.write_line(std::string(70000, 'z'));  // larger than the buffer
    f.write_line("end");
    f.close();
    const std::string e = end;
    EXPECT_EQ("a\xFE" + e + e + std::string(70000, 'z') + e + "end" + e,
              read_file_bytes("out.txt"));
  }
}

TEST_F(LineWriterTest, AppendedLinesFollowTheOldTextInItsStyle) {
  const std::string k127(127, 'y');
  const struct {
    const char* why;
    std::string before, after;
  } kCases[] = {
      {"CR LF then the mark", "abc\r\n\x1A", "abc\r\nnew\r\n"},
      {"no mark: bytes untouched", "abc\r\n", "abc\r\nnew\r\n"},
      {"two marks: cut at the first", "ab\r\n" + kEof + "cd" + kEof, "ab\r\nnew\r\n"},
      {"mark just inside the last 128 bytes", "x\r\n\x1A" + k127, "x\r\nnew\r\n"},
      {"mark just outside them", "x\r\n" + kEof + "y" + k127,
       "x\r\n" + kEof + "y" + k127 + "\r\nnew\r\n"},
      {"empty file: a new file, LF", "", "new\n"},
      {"only a mark", "\x1A", "new\n"},
      {"one line without an end: it gets one", "abc", "abc\nnew\n"},
      {"LF-only file keeps its style", "abc\ndef\n", "abc\ndef\nnew\n"},
      {"LF-only file with a mark", "abc\n\x1A", "abc\nnew\n"},
      {"a lone LF in a CR file", "a\nb\r\n", "a\nb\r\nnew\r\n"},
      {"a CR LF file whose last line got an LF", "a\r\nb\n", "a\r\nb\nnew\n"},
      // The style is that of the last line end in front of the cut.
      {"a CR LF only behind the cut", "a\n\x1A\r\n", "a\nnew\n"},
      // A mark further back is no end of the file for appending, nor for the style.
      {"an old mark further back", "a\n\x1A\r\n" + std::string(200, 'y'),
       "a\n\x1A\r\n" + std::string(200, 'y') + "\r\nnew\r\n"},
      {"a last line longer than the tail piece", "a\r\n" + std::string(100000, 'z'),
       "a\r\n" + std::string(100000, 'z') + "\r\nnew\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    write_file_bytes("ctl", c.before);
    append_lines("ctl", {"new"});
    EXPECT_TRUE(same_bytes(c.after, read_file_bytes("ctl")));
  }
}

TEST_F(LineWriterTest, WritingAfterCloseIsError103) {
  LineWriter f = LineWriter::create("g");
  f.close();
  EXPECT_EQ(103, error_of([&] { f.end_line(); }));
  EXPECT_EQ(103, error_of([&] { f.close(); }));  // closing a closed file
}

TEST_F(LineWriterTest, FailedCreateGivesTheSystemErrorNumber) {
  ASSERT_EQ(0, ::mkdir("dir", 0755));
  write_file_bytes("plain", "x");
  const struct {
    const char* name;
    int want;
  } kCases[] = {{"nodir/x", 3},
                {"plain/x", 3},
                {"dir", 5},
                {"dir/new", 0}};  // a file where a directory should be
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, error_of([&] { LineWriter::create(c.name); }));
  }
  ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0755));
  write_file_bytes("ro", "x\r\n");
  ASSERT_EQ(0, ::chmod("ro", 0444));
  EXPECT_EQ(5, error_as_ordinary_user([] { LineWriter::create("ro"); }));
  EXPECT_EQ("x\r\n", read_file_bytes("ro"));
}

TEST_F(LineWriterTest, FullDiskIsError101) {
  LineWriter f = LineWriter::create("/dev/full");
  f.write_line("lost");
  EXPECT_EQ(101, error_of([&] { f.close(); }));
}

// Captures what is written to a standard handle while it lives.
class CaptureFd {
 public:
  explicit CaptureFd(int fd) : fd_(fd), saved_(::dup(fd)) {
    std::FILE* tmp = std::tmpfile();
    file_ = tmp;
    ::fflush(nullptr);
    EXPECT_NE(-1, ::dup2(::fileno(tmp), fd));
  }
  ~CaptureFd() {
    EXPECT_NE(-1, ::dup2(saved_, fd_));
    ::close(saved_);
    std::fclose(file_);
  }
  std::string text() const {
    std::string out;
    ::lseek(::fileno(file_), 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(::fileno(file_), buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

 private:
  int fd_;
  int saved_;
  std::FILE* file_;
};

TEST(LineWriterStandard, EmptyNameIsStandardOutput) {
  std::string written;
  bool still_open = false;
  {
    CaptureFd out(STDOUT_FILENO);
    LineWriter f = LineWriter::create("");
    f.write_line("one");
    f.close();
    still_open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;  // closing leaves the handle open
    written = out.text();
  }
  EXPECT_TRUE(still_open);
  EXPECT_EQ("one\n", written);
}

}  // namespace
}  // namespace base
