#include "areas/control_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/console.h"
#include "base/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "config/program.h"
#include "shell/run.h"

namespace areas {
namespace {

using base::write_file_bytes;

// Notes the listing row at every pause, which is what the sysop sees during that pause.
class ListingTerminal : public base::ScriptedTerminal {
 public:
  void delay(int ms) override {
    seen.push_back(row(row_at));
    ScriptedTerminal::delay(ms);
  }
  int row_at = 16;
  std::vector<std::string> seen;
};

class ListAreasTest : public testing::Test {
 protected:
  ListAreasTest() {
    program_.settings.output_file[0] = {"1", "FILEAREA.CTL"};
    program_.settings.output_file[1] = {"2", "OTHER.CTL"};
    program_.selected_output = 2;  // the listing reads entry 1 whatever is selected
  }

  // Lists the areas with the caller's colour set as the editor sets it.
  shell::Outcome list(bool check_mode = false) {
    program_.check_mode = check_mode;
    term_.row_at = check_mode ? 7 : 16;
    con_.textcolor(12);
    return shell::run_to_end(program_, [&] { found_ = list_areas(program_); });
  }

  base::TempDir dir_;
  ListingTerminal term_;
  base::Console con_{term_};
  config::Program program_{con_};
  bool found_ = false;
};

std::string shown(int n, const std::string& name) {
  return "\xFE " + std::to_string(n) + ". FileArea : " + name;
}

std::string comments(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "% comment\r\n";
  return out;
}

TEST_F(ListAreasTest, ListsEachHeaderLineInTurn) {
  const struct {
    const char* why;
    std::string file;
    std::vector<std::string> names;
  } kCases[] = {
      {"3.xx blocks",
       "%areas\r\nFileArea Games\r\n    ACS       Normal\r\n    Desc      Games\r\nEnd FileArea\r\n\r\n"
       "FileArea Utils\r\n    Download  /x/\r\nEnd FileArea\r\n\r\n",
       {"Games", "Utils"}},
      {"2.xx blocks", "Area Games\r\n  FileAccess   Normal\r\n  Download     /x/\r\nEnd Area\r\n\r\nArea Tools\r\n",
       {"Games", "Tools"}},
      // Whatever follows the keyword goes with it; a name starting with "area" counts once.
      {"separators and look-alikes", "FILEAREA:Games\r\nAreafix\r\nFileArea AreaFix\r\nfilearea x\r\n",
       {"Games", "ix", "AreaFix", "x"}},
      {"indent of one character", " FileArea Games\r\n\tArea Tools\r\n", {" Games", "\tTools"}},
      {"indent of two characters", "  FileArea Games\r\n \tArea Tools\r\nFileArea Last\r\n", {"Last"}},
      {"comment in the middle", "%FileArea Old\r\nFileArea New\r\n", {"New"}},
      // The last line is handed over even as a comment, and then matches at character 2.
      {"commented-out last line", "FileArea New\r\n%FileArea Old", {"New", "%Old"}},
      {"commented-out last line with its line end", "FileArea New\r\n%FileArea Old\r\n", {"New", "%Old"}},
      // A run of comments is handed over at its 51st line, and only that one is looked at.
      {"51st comment line", comments(50) + "%FileArea Fifty-one\r\nFileArea Real\r\n", {"%Fifty-one", "Real"}},
      {"52nd comment line", comments(51) + "%FileArea Fifty-two\r\nFileArea Real\r\n", {"Real"}},
      {"102nd comment line", comments(101) + "%FileArea Hundred\r\n", {"%Hundred"}},
      {"LF-only file", "FileArea Games\nEnd FileArea\nFileArea Utils\n", {"Games", "Utils"}},
      {"end-of-file mark", "FileArea Games\r\n\x1A" "FileArea Hidden\r\n", {"Games"}},
      // A line past 255 characters is cut; the next line is still read as a line of its own.
      // The 39 blanks cover only so much of a long name shown before.
      {"long line", "FileArea " + std::string(400, 'n') + "\r\nFileArea Next\r\n",
       {std::string(80 - 16, 'n'), "Next" + std::string(39, ' ') + std::string(21, 'n')}},
      {"NUL bytes and no line end", std::string("Area A\0B", 8), {std::string("A\0B", 3)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    write_file_bytes("FILEAREA.CTL", c.file);
    term_.seen.clear();
    con_.clrscr();
    const shell::Outcome out = list();
    EXPECT_EQ(0, out.exit_code);
    EXPECT_TRUE(found_);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.names.size(); ++i) expected.push_back(shown(int(i) + 1, c.names[i]));
    EXPECT_EQ(expected, term_.seen);
  }
}

TEST_F(ListAreasTest, EachAreaStaysFiftyMillisecondsAndCoversTheOneBefore) {
  write_file_bytes("FILEAREA.CTL", "FileArea A_Rather_Long_Name\r\nFileArea B\r\nFileArea C\r\n");
  EXPECT_EQ(0, list().exit_code);
  EXPECT_EQ((std::vector<int>{50, 50, 50}), term_.delays());
  EXPECT_EQ(shown(3, "C"), term_.row(16));
  // The area lines take the colour the caller has set.
  EXPECT_EQ(12, term_.screen().cell(1, 16).fg);
}

TEST_F(ListAreasTest, CheckRunListsOnRowSeven) {
  write_file_bytes("FILEAREA.CTL", "FileArea Games\r\n");
  EXPECT_EQ(0, list(true).exit_code);
  EXPECT_EQ(shown(1, "Games"), term_.row(7));
  EXPECT_EQ("", term_.row(16));
}

TEST_F(ListAreasTest, NoAreaShowsItsMessageAndGoesOn) {
  const struct {
    const char* why;
    std::string file;
  } kCases[] = {
      {"empty file", ""},
      {"keyword lines only", "    ACS       Normal\r\nEnd FileArea\r\n  FileDivisionBegin x\r\n"},
      {"comments only", comments(120)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    write_file_bytes("FILEAREA.CTL", c.file);
    term_.seen.clear();
    found_ = true;
    EXPECT_EQ(0, list().exit_code);
    EXPECT_FALSE(found_);
    EXPECT_EQ(std::vector<std::string>{"error while reading filearea.ctl !"}, term_.seen);
    EXPECT_EQ(10, term_.screen().cell(1, 16).fg);
    EXPECT_EQ(500, term_.delays().back());
  }
}

TEST_F(ListAreasTest, MissingFileEndsTheProgramAfterItsMessage) {
  for (const bool check_mode : {false, true}) {
    SCOPED_TRACE(check_mode ? "check run" : "editor");
    const int row = check_mode ? 7 : 16;
    write_file_bytes("OTHER.CTL", "FileArea Games\r\n");  // only entry 1 counts
    const shell::Outcome out = list(check_mode);
    EXPECT_EQ(0, out.exit_code);
    EXPECT_EQ("", out.error_line);
    EXPECT_EQ("\xFE ERROR[11]: reading filearea.ctl failed! - Please check your config!", term_.row(row));
    EXPECT_EQ(12, term_.screen().cell(1, row).fg);
    // The cursor ends at the start of the row after row 20, in light grey.
    EXPECT_EQ(1, con_.where_x());
    EXPECT_EQ(21, con_.where_y());
    EXPECT_EQ(7, con_.screen().text_color());
    EXPECT_TRUE(term_.delays().empty());
  }
}

TEST_F(ListAreasTest, DirectoryCountsAsMissing) {
  // A directory is no control file: the sysop gets the message instead of a runtime error.
  ::mkdir("FILEAREA.CTL", 0755);
  EXPECT_EQ(0, list().exit_code);
  EXPECT_EQ("\xFE ERROR[11]: reading filearea.ctl failed! - Please check your config!", term_.row(16));
}

}  // namespace
}  // namespace areas
