#include "base/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "base/file_error.h"
#include "base/test/file_errors.h"
#include "base/test/temp_dir.h"

namespace base {
namespace {

// Reads `name` the way the readers of the program do: lines until end of file.
std::vector<std::string> read_lines(const std::string& name) {
  TextFile f;
  f.bind(name);
  f.open_read();
  std::vector<std::string> lines;
  while (!f.eof()) lines.push_back(f.read_line());
  // Past the end every read is empty, and the end stays.
  EXPECT_EQ("", f.read_line());
  EXPECT_TRUE(f.eof());
  f.close();
  return lines;
}

void append_lines(const std::string& name, const std::vector<std::string>& lines) {
  TextFile f;
  f.bind(name);
  f.open_append();
  for (const auto& l : lines) f.write_line(l);
  f.close();
}

using Lines = std::vector<std::string>;

const std::string kEof = "\x1A";

class TextFileTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(TextFileTest, ReadsLinesByTheLineEndRules) {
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
       "a\r\nb" + kEof + std::string(200, 'y') + "\n", {"a\r", "b"}},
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

TEST_F(TextFileTest, MarkStopsReadingForGood) {
  write_file_bytes("in.txt", "ab" + kEof + "cd\r\nef\r\n");
  TextFile f;
  f.bind("in.txt");
  f.open_read();
  EXPECT_FALSE(f.eof());
  EXPECT_EQ("ab", f.read_line());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(f.eof());
    EXPECT_EQ("", f.read_line());
  }
}

// The reader takes the file in large pieces: a line end, a mark or a long line that straddles
// the border of two pieces must read as it does anywhere else.
TEST_F(TextFileTest, LinesAcrossReadBufferBordersReadAsAnywhereElse) {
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
  TextFile f;
  f.bind(name);
  f.open_read();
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

TEST_F(TextFileTest, PlainRunsCopyAsLineByLine) {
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
TEST_F(TextFileTest, FileCutShortWhileItsStyleIsDecidedIsNoCrash) {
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

// New files are LF files, as Linux and Maximus for Linux read them; a copy of a CR LF file is
// made in CR LF.
TEST_F(TextFileTest, CreateWritesItsLineEndsAndNothingElse) {
  for (const auto& [style, end] : {std::pair{LineEnd::kLf, "\n"}, std::pair{LineEnd::kCrLf, "\r\n"}}) {
    SCOPED_TRACE(end);
    write_file_bytes("out.txt", "old content that must go");
    TextFile f;
    f.bind("out.txt");
    if (style == LineEnd::kLf) {
      f.create();
    } else {
      f.create(style);
    }
    f.write("a");
    f.write("\xFE");
    f.end_line();
    f.write_line("");
    f.write_line(std::string(70000, 'z'));  // larger than the buffer
    f.write_line("end");
    f.close();
    const std::string e = end;
    EXPECT_EQ("a\xFE" + e + e + std::string(70000, 'z') + e + "end" + e, read_file_bytes("out.txt"));
  }
}

TEST_F(TextFileTest, AppendingCutsAtTheFirstMarkInTheLast128Bytes) {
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
       "x\r\n" + kEof + "y" + k127 + "new\r\n"},
      {"empty file: a new file, LF", "", "new\n"},
      {"only a mark", "\x1A", "new\n"},
      {"one line without an end", "abc", "abcnew\n"},
      {"LF-only file keeps its style", "abc\ndef\n", "abc\ndef\nnew\n"},
      {"LF-only file with a mark", "abc\n\x1A", "abc\nnew\n"},
      {"a lone LF in a CR file", "a\nb\r\n", "a\nb\r\nnew\r\n"},
      {"a CR LF file whose last line got an LF", "a\r\nb\n", "a\r\nb\nnew\n"},
      // The style is that of the last line end in front of the cut.
      {"a CR LF only behind the cut", "a\n\x1A\r\n", "a\nnew\n"},
      // A mark further back is no end of the file for appending, nor for the style.
      {"an old mark further back", "a\n\x1A\r\n" + std::string(200, 'y'),
       "a\n\x1A\r\n" + std::string(200, 'y') + "new\r\n"},
      {"a last line longer than the tail piece", "a\r\n" + std::string(100000, 'z'),
       "a\r\n" + std::string(100000, 'z') + "new\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    write_file_bytes("ctl", c.before);
    append_lines("ctl", {"new"});
    EXPECT_EQ(c.after, read_file_bytes("ctl"));
  }
}

TEST_F(TextFileTest, ReopeningOrRebindingAnOpenFileWritesItsBufferFirst) {
  TextFile f;
  f.bind("one");
  f.create();
  f.write_line("first");
  f.open_append();  // opening again closes first
  f.write_line("second");
  f.bind("two");  // binding another name closes too
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ("first\nsecond\n", read_file_bytes("one"));
  f.create();
  f.write_line("x");
  f.open_read();
  EXPECT_EQ("x", f.read_line());
  f.close();
}

TEST_F(TextFileTest, MisuseGivesTheTextFileErrors) {
  write_file_bytes("f", "x\r\n");
  TextFile never_bound, bound, reading, writing;
  bound.bind("f");
  reading.bind("f");
  reading.open_read();
  writing.bind("g");
  writing.create();
  EXPECT_EQ(102, error_of([&] { never_bound.open_read(); }));
  EXPECT_EQ(103, error_of([&] { bound.close(); }));
  EXPECT_EQ(104, error_of([&] { writing.read_line(); }));
  EXPECT_EQ(103, error_of([&] { bound.eof(); }));  // not open at all
  EXPECT_EQ(103, error_of([&] { bound.read_line(); }));
  EXPECT_EQ(103, error_of([&] { bound.end_line(); }));
  EXPECT_EQ(105, error_of([&] { reading.write("x"); }));
  EXPECT_EQ(102, error_of([&] { never_bound.create(); }));
  reading.close();
  EXPECT_EQ(103, error_of([&] { reading.close(); }));  // closing a closed file
}

TEST_F(TextFileTest, FailedOpenGivesTheSystemErrorNumber) {
  ASSERT_EQ(0, ::mkdir("dir", 0755));
  write_file_bytes("plain", "x");
  const auto open_read = [](std::string n) {
    TextFile f;
    f.bind(n);
    f.open_read();
  };
  const auto create = [](std::string n) {
    TextFile f;
    f.bind(n);
    f.create();
  };
  const auto append = [](std::string n) {
    TextFile f;
    f.bind(n);
    f.open_append();
  };
  const struct {
    const char* name;
    std::function<void(std::string)> op;
    int want;
  } kCases[] = {
      {"missing", open_read, 2}, {"missing", append, 2},
      {"nodir/x", open_read, 3}, {"nodir/x", create, 3},
      {"nodir/x", append, 3},    {"plain/x", create, 3},  // a file where a directory should be
      {"dir", open_read, 5},     {"dir", create, 5},
      {"dir", append, 5},        {"plain", open_read, 0},
      {"dir/new", create, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, error_of([&] { c.op(c.name); }));
  }
}

TEST_F(TextFileTest, ReadOnlyFileCannotBeWritten) {
  ASSERT_EQ(0, ::chmod(dir_.path().c_str(), 0755));
  write_file_bytes("ro", "x\r\n");
  ASSERT_EQ(0, ::chmod("ro", 0444));
  EXPECT_EQ(0, error_as_ordinary_user([] {
              TextFile f;
              f.bind("ro");
              f.open_read();
            }));
  EXPECT_EQ(5, error_as_ordinary_user([] {
              TextFile f;
              f.bind("ro");
              f.open_append();
            }));
  EXPECT_EQ(5, error_as_ordinary_user([] {
              TextFile f;
              f.bind("ro");
              f.create();
            }));
  EXPECT_EQ("x\r\n", read_file_bytes("ro"));
}

TEST_F(TextFileTest, FullDiskIsError101) {
  TextFile f;
  f.bind("/dev/full");
  f.create();
  f.write_line("lost");
  EXPECT_EQ(101, error_of([&] { f.close(); }));
}

TEST(FileError, SystemErrorsMapOntoTheProgramsNumbers) {
  TempDir dir;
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
      {"dir", true, 5, FileOp::kOpenAppend},
      {"/dev/full", true, 101, FileOp::kFlush},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TextFile f;
    try {
      f.bind(c.name);
      if (c.append) {
        f.open_append();
        f.write_line("x");
        f.close();
      } else {
        f.open_read();
      }
      ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(c.want, e.number);
      EXPECT_EQ(location_of(c.op), e.location);
      EXPECT_TRUE(std::regex_match(runtime_error_line(e.number, e.location),
                                   std::regex("Runtime error " + std::to_string(c.want) +
                                              " at [0-9A-F]{8}\\.\r\n")));
    }
  }
  EXPECT_EQ("Runtime error 101 at 000100A0.\r\n", runtime_error_line(101, 0x000100A0));
}

TEST(FileExists, TrueOnlyForOrdinaryFiles) {
  TempDir dir;
  ASSERT_EQ(0, ::mkdir("sub", 0755));
  ASSERT_EQ(0, ::mkdir("DIRS.LOG", 0755));
  write_file_bytes("FILEAREA.CTL", "");
  write_file_bytes(".hidden", "");
  write_file_bytes(".A.DOT", "");
  write_file_bytes("sub/inner.txt", "");
  write_file_bytes("a[1].bak", "");
  ASSERT_EQ(0, ::symlink("FILEAREA.CTL", "link.ctl"));
  ASSERT_EQ(0, ::symlink("sub", "link.dir"));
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
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(c.want, file_exists(c.name));
  }
}

// Captures what is written to a standard handle while it lives.
class CaptureFd {
 public:
  explicit CaptureFd(int fd) : fd_(fd), saved_(::dup(fd)) {
    std::FILE* tmp = std::tmpfile();
    file_ = tmp;
    ::fflush(nullptr);
    ::dup2(::fileno(tmp), fd);
  }
  ~CaptureFd() {
    ::dup2(saved_, fd_);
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

TEST(TextFileStandard, EmptyNameIsStandardOutputAndInput) {
  TextFile f;
  std::string written;
  bool still_open = false;
  {
    CaptureFd out(STDOUT_FILENO);
    f.bind("");
    f.create();
    f.write_line("one");
    f.close();
    f.open_append();
    f.write_line("two");
    f.close();
    still_open = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;  // closing leaves the handle open
    written = out.text();
  }
  EXPECT_TRUE(still_open);
  EXPECT_EQ("one\ntwo\n", written);

  TempDir dir;
  write_file_bytes("keys", "typed\r\nmore");
  const int saved = ::dup(STDIN_FILENO);
  const int in = ::open("keys", O_RDONLY);
  ::dup2(in, STDIN_FILENO);
  ::close(in);
  f.open_read();
  EXPECT_EQ("typed", f.read_line());
  EXPECT_EQ("more", f.read_line());
  EXPECT_TRUE(f.eof());
  f.close();
  EXPECT_NE(-1, ::fcntl(STDIN_FILENO, F_GETFD));
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

}  // namespace
}  // namespace base
