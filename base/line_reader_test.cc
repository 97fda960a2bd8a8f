#include "base/line_reader.h"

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

#include "base/fs/file_error.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"

namespace base {
namespace {

using Lines = std::vector<std::string>;

const std::string kEof = "\x1A";

// Reads `name` the way the readers of the program do: lines until end of file.
std::vector<std::string> read_lines(const std::string& name) {
  LineReader f = LineReader::open(name);
  std::vector<std::string> lines;
  while (!f.eof()) lines.push_back(f.read_line());
  // Past the end every read is empty, and the end stays.
  EXPECT_EQ("", f.read_line());
  EXPECT_TRUE(f.eof());
  f.close();
  return lines;
}

class LineReaderTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(LineReaderTest, ReadsLinesByTheLineEndRules) {
  const std::string k300(300, 'x');
  const struct {
    const char* why;
    std::string bytes;
    Lines want;
  } kCases[] = {
      {"CR LF", "abc\r\ndef\r\n", {"abc", "def"}},
      {"lone CR, no final line end", "abc\rdef", {"abc", "def"}},
      {"lone LF is a character in a CR file", "abc\ndef\r\n", {"abc\ndef"}},
      {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"LF CR is not a line end pair", "a\r\n\n\rb\r\n", {"a", "\n", "b"}},
      {"one empty line", "\r\n", {""}},
      {"empty file", "", {}},
      {"300 characters: 255 kept, the rest passed over",
       k300 + "\r\nnext\r\n",
       {std::string(255, 'x'), "next"}},
      {"exactly 255", std::string(255, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
      {"256", std::string(256, 'y') + "\rz", {std::string(255, 'y'), "z"}},
      {"0x1A in the middle", "ab" + kEof + "cd\r\n", {"ab"}},
      {"0x1A after the last line", "abc\r\n\x1A", {"abc"}},
      {"0x1A inside a long line", std::string(260, 'q') + kEof + "rest", {std::string(255, 'q')}},
      {"LF-only file", "abc\ndef\n", {"abc", "def"}},
      {"LF-only, no final line end", "abc\n\ndef", {"abc", "", "def"}},
      {"LF-only, long line", k300 + "\nnext\n", {std::string(255, 'x'), "next"}},
      {"LF-only up to the mark; a CR behind it does not count", "a\nb\n\x1A\r\n", {"a", "b"}},
      // The last line end decides the style, whatever line ends come before it.
      {"a CR LF before the last line end is part of a line", "a\nb\r\nc\n", {"a", "b\r", "c"}},
      {"a lone CR as the last line end", "a\nb\r", {"a\nb"}},
      {"a last line without its end: the line end before it", "a\nb\r\ncd", {"a\nb", "cd"}},
      {"a mark further back than 128 bytes does not hide the line ends behind it",
       "a\r\nb" + kEof + std::string(200, 'y') + "\n",
       {"a\r", "b"}},
      {"code page 437 bytes pass unchanged",
       std::string("\xFE\xCD\x84\0z\r\n", 7),
       {std::string("\xFE\xCD\x84\0z", 5)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    write_file_bytes("in.txt", c.bytes);
    EXPECT_EQ(c.want, read_lines("in.txt"));
  }
}

TEST_F(LineReaderTest, MarkStopsReadingForGood) {
  write_file_bytes("in.txt", "ab" + kEof + "cd\r\nef\r\n");
  LineReader f = LineReader::open("in.txt");
  EXPECT_FALSE(f.eof());
  EXPECT_EQ("ab", f.read_line());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(f.eof());
    EXPECT_EQ("", f.read_line());
  }
}

TEST_F(LineReaderTest, LinesAcrossReadBufferBordersReadAsAnywhereElse) {
  const std::size_t kBorders[] = {65536, 131072};
  for (const std::size_t border : kBorders) {
    for (long shift = -3; shift <= 2; ++shift) {
      // Filler lines of 100 bytes, then a line whose CR lies at border + shift.
      // The last line is short, or long enough to be cut and passed over across the border.
      for (const std::size_t back : {1, 3}) {
        SCOPED_TRACE(testing::Message() << border << " " << shift << " " << back);
        const std::size_t cr_at = border + shift;
        const std::size_t filler = cr_at / 100 - back;
        std::string bytes;
        for (std::size_t i = 0; i < filler; ++i) bytes += std::string(98, 'f') + "\r\n";
        const std::string last(cr_at - bytes.size(), 'L');
        bytes += last + "\r\ntail\r\n";
        write_file_bytes("in.txt", bytes);
        const Lines lines = read_lines("in.txt");
        ASSERT_EQ(filler + 2, lines.size());
        EXPECT_EQ(std::string(98, 'f'), lines[filler - 1]);
        EXPECT_EQ(last.substr(0, 255), lines[filler]);
        EXPECT_EQ("tail", lines[filler + 1]);
      }
    }
  }
  // A lone CR as the last byte of a piece: the next piece's first byte starts the next line.
  std::string bytes(65535, 'a');
  bytes += "\rb\r\n";
  write_file_bytes("in.txt", bytes);
  EXPECT_EQ((Lines{std::string(255, 'a'), "b"}), read_lines("in.txt"));
  // The mark as the first byte of the second piece.
  bytes = std::string(65534, 'a') + "\r\n" + "\x1A" + "gone\r\n";
  write_file_bytes("in.txt", bytes);
  EXPECT_EQ((Lines{std::string(255, 'a')}), read_lines("in.txt"));
}

// Lines read one by one, whole, or taken in plain runs where the file allows it, written back
// in the file's own style. The two must give the same bytes: a copier may use either.
std::string copy_by_lines(const std::string& name, bool use_runs) {
  LineReader f = LineReader::open(name);
  const std::string end(line_end_bytes(f.line_end()));
  std::string out;
  while (!f.eof()) {
    if (use_runs) {
      const std::string_view run = f.take_plain_lines();
      if (!run.empty()) {
        out.append(run);
        continue;
      }
    }
    out += f.read_line(std::string::npos) + end;
  }
  f.close();
  return out;
}

TEST_F(LineReaderTest, PlainRunsCopyAsLineByLine) {
  const std::string big_crlf = [] {
    std::string b;
    for (int i = 0; i < 3000; ++i) b += "line " + std::to_string(i) + (i % 7 ? "\r\n" : "\r");
    return b;
  }();
  const struct {
    const char* why;
    std::string bytes;
  } kCases[] = {
      {"CR LF", "abc\r\ndef\r\n"},
      {"lone CR and no final line end", "abc\rdef"},
      {"lone LF inside a CR file", "a\nb\r\nc\n"},
      {"CR CR LF", "a\r\r\nb\r\n"},
      {"LF at the start of a line", "a\r\n\nb\r\n"},
      {"mark in the middle", "ab\r\ncd" + kEof + "ef\r\n"},
      {"LF-only file", "a\nb\n\nc"},
      {"lone CRs all through, across the buffer border", big_crlf + big_crlf + big_crlf},
      {"line longer than the buffer", std::string(70000, 'x') + "\r\nshort\r\n"},
      {"CR LF split by the buffer border", std::string(65535, 'y') + "\r\nz\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    write_file_bytes("in.txt", c.bytes);
    EXPECT_EQ(copy_by_lines("in.txt", false), copy_by_lines("in.txt", true));
  }
}

// Another program may cut a control file short while its line ends are being looked at (files
// are shared, never locked). The look then sees what is left; it must never bring Tavrin down.
TEST_F(LineReaderTest, FileCutShortWhileItsStyleIsDecidedIsNoCrash) {
  const std::string lf_lines = [] {
    std::string b;
    while (b.size() < 24 * 1024 * 1024) b += "    Download  /var/max/files/area/\n";
    return b;
  }();
  write_file_bytes("big.ctl", lf_lines);
  const int fd = ::open("big.ctl", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::atomic<bool> done{false};
  std::thread cutter([&] {
    while (!done) {
      ASSERT_EQ(0, ::truncate("big.ctl", 4096));
      ASSERT_EQ(0, ::truncate("big.ctl", static_cast<off_t>(lf_lines.size())));
    }
  });
  for (int i = 0; i < 200; ++i) {
    // Whatever part of the file it sees (lines, or the zeros of a file grown back), there is no
    // CR in it: an LF file.
    EXPECT_EQ(LineEnd::kLf, detect_line_end(fd));
  }
  done = true;
  cutter.join();
  ::close(fd);
}

// Reading a closed file is a fault of the program: error 103.
TEST_F(LineReaderTest, ReadingAClosedFileIsError103) {
  write_file_bytes("f", "x\r\n");
  LineReader f = LineReader::open("f");
  f.close();
  EXPECT_EQ(103, error_of([&] { f.read_line(); }));
  EXPECT_EQ(103, error_of([&] { f.eof(); }));
  EXPECT_EQ(103, error_of([&] { f.close(); }));
}

TEST_F(LineReaderTest, FailedOpenGivesTheSystemErrorNumber) {
  ASSERT_EQ(0, ::mkdir("dir", 0755));
  write_file_bytes("plain", "x");
  const struct {
    const char* name;
    int want;
  } kCases[] = {{"missing", 2}, {"nodir/x", 3}, {"dir", 5}, {"plain", 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, error_of([&] { LineReader::open(c.name); }));
  }
}

TEST(LineReaderStandard, EmptyNameIsStandardInput) {
  TempDir dir;
  write_file_bytes("keys", "typed\r\nmore");
  const int saved = ::dup(STDIN_FILENO);
  const int in = ::open("keys", O_RDONLY);
  ASSERT_NE(-1, ::dup2(in, STDIN_FILENO));
  ::close(in);
  LineReader f = LineReader::open("");
  EXPECT_EQ("typed", f.read_line());
  EXPECT_EQ("more", f.read_line());
  EXPECT_TRUE(f.eof());
  f.close();
  EXPECT_NE(-1, ::fcntl(STDIN_FILENO, F_GETFD));  // closing leaves the handle open
  ASSERT_NE(-1, ::dup2(saved, STDIN_FILENO));
  ::close(saved);
}

}  // namespace
}  // namespace base
