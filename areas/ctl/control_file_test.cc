#include "areas/ctl/control_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/test/temp_dir.h"

namespace areas::ctl {
namespace {

struct Seen {
  std::vector<std::string> areas;     // "line full_name"
  std::vector<std::string> problems;  // "line kind"
};

Seen read_text(const std::string& text, std::optional<Syntax> syntax = kDetect) {
  Seen seen;
  ControlReader::Events events;
  events.area = [&](const AreaEntry& a) {
    seen.areas.push_back(std::to_string(a.line) + " " + a.full_name);
  };
  events.problem = [&](const Problem& p) {
    seen.problems.push_back(std::to_string(p.line) + " " +
                            std::to_string(static_cast<int>(p.kind)));
  };
  ControlReader reader(syntax, events, true);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    reader.read_line(
        std::string_view(text).substr(at, (lf == std::string::npos ? text.size() : lf) - at));
    at = lf == std::string::npos ? text.size() : lf + 1;
  }
  reader.finish();
  return seen;
}

std::string problem(long line, ProblemKind kind) {
  return std::to_string(line) + " " + std::to_string(static_cast<int>(kind));
}

// Every area's full name is built from the divisions open at its line, however deep.
TEST(ControlReader, FullNamesFollowTheOpenDivisions) {
  const Seen seen = read_text(
      "FileArea top\n    Download /t\nEnd FileArea\n"
      "FileDivisionBegin games Demo . Games\n"
      "  FileArea dos\n  Download /d\n  End FileArea\n"
      "  FileDivisionBegin old Demo . Old\n"
      "    FILEAREA dos\n    download /o\n    end\n"
      "  FileDivisionEnd\n"
      "  fileArea os2\n  Download /o2\n  End FileArea\n"
      "FileDivisionEnd\n"
      "FileArea last\nDownload /l\nEnd FileArea\n");
  EXPECT_EQ((std::vector<std::string>{"1 top", "5 games.dos", "9 games.old.dos", "13 games.os2",
                                      "17 last"}),
            seen.areas);
  EXPECT_TRUE(seen.problems.empty()) << testing::PrintToString(seen.problems);
}

// The first statement decides the syntax of an unknown file; a 2.xx file knows no divisions and
// no statement list, and its areas have no Download rule.
TEST(ControlReader, FirstStatementDecidesTheSyntax) {
  const Seen two =
      read_text("% comment\n\nArea One\n  FileInfo x\nEnd Area\nArea One\nEnd Area\nWhatever\n");
  EXPECT_EQ((std::vector<std::string>{"3 One", "6 One"}), two.areas);
  EXPECT_EQ((std::vector<std::string>{problem(6, ProblemKind::kDuplicate)}), two.problems);

  const Seen three = read_text("Area One\nEnd Area\n", Syntax::kMax3);
  EXPECT_EQ((std::vector<std::string>{problem(1, ProblemKind::kUnknownTop),
                                      problem(2, ProblemKind::kStrayEnd)}),
            three.problems);
}

// What the reader keeps between lines is what a new block needs to know where it goes.
TEST(ControlReader, StateAfterEachLineIsWhereABlockWouldGo) {
  ControlReader reader(Syntax::kMax3, {});
  reader.read_line("FileDivisionBegin games Demo . Games");
  reader.read_line("FileDivisionBegin old Demo . Old");
  EXPECT_EQ("games.old.", reader.prefix());
  reader.read_line("FileArea dos");
  EXPECT_TRUE(reader.in_block());
  EXPECT_EQ(3, reader.block_line());
  EXPECT_EQ("dos", reader.block_name());
  reader.read_line("End FileArea");
  reader.read_line("FileDivisionEnd");
  EXPECT_FALSE(reader.in_block());
  EXPECT_EQ("games.", reader.prefix());
  EXPECT_EQ(5, reader.lines());
}

class ReadControlFileTest : public testing::Test {
 protected:
  base::TempDir dir_;
};

// Lines are read at LF, across the reader's buffer and whatever their length; a long CR LF line
// keeps its length and its CR is seen.
TEST_F(ReadControlFileTest, LinesOfAnyLengthKeepTheirNumbersAndLengths) {
  const std::string huge(200'000, 'x');
  const std::string text =
      "%" + std::string(65'530, 'c') + "\r\n" +  // the first line ends past the buffer
      "FileArea a\r\n" + "    Desc " + huge + "\r\n" + "    Download /a\r\n" + "End FileArea\r\n" +
      "FileArea b\n" + "Download /b\n" + "End";  // no final LF
  base::write_file_bytes("ctl", text);
  std::vector<std::string> seen;
  std::vector<std::size_t> lengths;
  ControlReader::Events events;
  events.area = [&](const AreaEntry& a) { seen.push_back(std::to_string(a.line) + " " + a.name); };
  events.problem = [&](const Problem& p) {
    seen.push_back(std::to_string(p.line) + " problem " + std::to_string(static_cast<int>(p.kind)));
    if (p.kind == ProblemKind::kTooLong) lengths.push_back(p.length);
  };
  ControlReader reader(kDetect, events);
  std::vector<std::size_t> kept;
  ASSERT_FALSE(read_control_file(
                   "ctl", reader, [&](std::string_view l) { kept.push_back(l.size()); }, 300)
                   .has_value());
  EXPECT_EQ((std::vector<std::string>{
                "1 problem " + std::to_string(static_cast<int>(ProblemKind::kCrLf)),
                "1 problem " + std::to_string(static_cast<int>(ProblemKind::kTooLong)), "2 a",
                "3 problem " + std::to_string(static_cast<int>(ProblemKind::kTooLong)), "6 b"}),
            seen);
  EXPECT_EQ((std::vector<std::size_t>{65'531, 9 + huge.size()}), lengths);
  EXPECT_EQ((std::vector<std::size_t>{300, 10, 300, 15, 12, 10, 11, 3}), kept);
  EXPECT_EQ(8, reader.lines());
}

// A CR is a line end only in front of an LF: one that ends the file's last line stays in it, so
// "End\r" is no End and the file has no CR LF line end to report.
TEST_F(ReadControlFileTest, CrWithoutLfAtTheEndStaysInTheLastLine) {
  base::write_file_bytes("ctl", "FileArea a\nDownload /a\nEnd\r");
  std::vector<std::string> problems;
  ControlReader::Events events;
  events.problem = [&](const Problem& p) {
    problems.push_back(std::to_string(p.line) + " " + std::to_string(static_cast<int>(p.kind)) +
                       " " + p.text);
  };
  ControlReader reader(Syntax::kMax3, events);
  std::vector<std::string> lines;
  ASSERT_FALSE(read_control_file("ctl", reader, [&](std::string_view l) {
                 lines.emplace_back(l);
               }).has_value());
  EXPECT_EQ((std::vector<std::string>{"FileArea a", "Download /a", "End\r"}), lines);
  EXPECT_EQ((std::vector<std::string>{problem(3, ProblemKind::kUnknownInBlock) + " End\r",
                                      problem(1, ProblemKind::kOpenBlock) + " a"}),
            problems);

  // The same line with its LF is a CR LF line end.
  base::write_file_bytes("ctl", "FileArea a\nDownload /a\nEnd\r\n");
  problems.clear();
  ControlReader again(Syntax::kMax3, events);
  ASSERT_FALSE(read_control_file("ctl", again).has_value());
  EXPECT_EQ((std::vector<std::string>{problem(3, ProblemKind::kCrLf) + " "}), problems);
}

// A 0x1A far into a long line is reported although the caller keeps only the line's start.
TEST_F(ReadControlFileTest, EndOfFileMarkBeyondTheKeptStartIsSeen) {
  base::write_file_bytes("ctl", "%" + std::string(300, 'x') + "\x1A\n% next\n");
  std::vector<std::string> problems;
  ControlReader::Events events;
  events.problem = [&](const Problem& p) { problems.push_back(problem(p.line, p.kind)); };
  ControlReader reader(Syntax::kMax3, events);
  ASSERT_FALSE(read_control_file("ctl", reader, {}, 255).has_value());
  EXPECT_EQ((std::vector<std::string>{problem(1, ProblemKind::kEofMark),
                                      problem(1, ProblemKind::kTooLong)}),
            problems);
}

TEST_F(ReadControlFileTest, FileThatCannotBeReadGivesItsError) {
  ControlReader reader(Syntax::kMax3, {});
  const auto errno_of = [&](const char* path) {
    return read_control_file(path, reader).value_or(base::fs::RuntimeError{}).errno_value;
  };
  EXPECT_EQ(ENOENT, errno_of("missing"));
  std::filesystem::create_directory("dir");
  EXPECT_EQ(EISDIR, errno_of("dir"));
  EXPECT_EQ(0, reader.lines());
}

}  // namespace
}  // namespace areas::ctl
