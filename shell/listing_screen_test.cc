#include "shell/listing_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "shell/run.h"
#include "shell/screen_layout.h"

namespace shell {
namespace {

using base::write_file_bytes;

// Notes the listing row at every pause, which is what the sysop sees during that pause.
class ListingTerminal : public base::term::ScriptedTerminal {
 public:
  explicit ListingTerminal(int row) : row_at(row) {}
  void delay(int ms, base::term::Wake wake) override {
    seen.push_back(row(row_at));
    ScriptedTerminal::delay(ms, wake);
  }
  int row_at;
  std::vector<std::string> seen;
};

// One listing on a terminal of its own, with the caller's colour set as the editor sets it.
struct Listing {
  explicit Listing(int row_ = kStatusRow) : row(row_), term(row_) { con.textcolor(kLightRed); }
  Outcome run(const std::string& path = "FILEAREA.CTL") {
    return run_to_end(con, [&] { found = show_area_listing(con, path, row); });
  }
  int row;
  ListingTerminal term;
  base::term::Console con{term};
  bool found = false;
};

std::string shown(int n, const std::string& name) {
  return "\xFE " + std::to_string(n) + ". FileArea : " + name;
}

class ListingScreenTest : public testing::Test {
 protected:
  base::TempDir dir_;
};

// Every area stands on the listing row for 50 ms and covers the one before it: 39 blanks wipe
// what a shorter name leaves of a longer one, but not all of a very long one.
TEST_F(ListingScreenTest, EachAreaStaysFiftyMillisecondsAndCoversTheOneBefore) {
  write_file_bytes("FILEAREA.CTL", "FileArea A_Rather_Long_Name\r\nFileArea B\r\nFileArea " +
                                       std::string(400, 'n') + "\r\nFileArea Next\r\n");
  Listing l;
  EXPECT_EQ(0, l.run().exit_code);
  EXPECT_TRUE(l.found);
  EXPECT_EQ((std::vector<int>{50, 50, 50, 50}), l.term.delays());
  EXPECT_EQ((std::vector<std::string>{
                shown(1, "A_Rather_Long_Name"), shown(2, "B"), shown(3, std::string(80 - 16, 'n')),
                shown(4, "Next" + std::string(39, ' ') + std::string(21, 'n'))}),
            l.term.seen);
  // The area lines take the colour the caller has set.
  EXPECT_EQ(kLightRed, l.term.screen().cell(1, kStatusRow).fg);
}

// A BBS with many areas starts as fast as a small one: the whole listing pauses 2 s at the most.
// Each area stands 50 ms while that fits, then for 2 s shared out; where that would be under a
// millisecond only every n-th area is drawn. The last area is always the one left on the row.
TEST_F(ListingScreenTest, TheWholeListingPausesTwoSecondsAtTheMost) {
  const struct {
    int areas, pause, shown, before_last;
  } kCases[] = {
      {40, 50, 40, 39},      {41, 48, 41, 40},      {500, 4, 500, 499},
      {2000, 1, 2000, 1999}, {2001, 1, 1001, 2000}, {10001, 1, 1667, 9996},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.areas);
    std::string file;
    for (int n = 1; n <= c.areas; ++n) file += "FileArea a" + std::to_string(n) + "\n";
    write_file_bytes("FILEAREA.CTL", file);
    Listing l;
    EXPECT_EQ(0, l.run().exit_code);
    EXPECT_EQ(std::vector<int>(c.shown, c.pause), l.term.delays());
    EXPECT_LE(l.term.total_delay(), 2000);
    ASSERT_EQ(static_cast<std::size_t>(c.shown), l.term.seen.size());
    EXPECT_EQ(shown(c.areas, "a" + std::to_string(c.areas)), l.term.seen.back());
    EXPECT_EQ(shown(c.before_last, "a" + std::to_string(c.before_last)),
              l.term.seen[l.term.seen.size() - 2]);
    EXPECT_EQ(shown(c.areas, "a" + std::to_string(c.areas)), l.term.row(kStatusRow));
  }
}

TEST_F(ListingScreenTest, CheckRunListsOnItsRow) {
  write_file_bytes("FILEAREA.CTL", "FileArea Games\r\n");
  Listing l(kCheckListingRow);
  EXPECT_EQ(0, l.run().exit_code);
  EXPECT_EQ(shown(1, "Games"), l.term.row(kCheckListingRow));
  EXPECT_EQ("", l.term.row(kStatusRow));
}

// A name with control characters shows them as hex, in the editor's listing and the check's: on
// the screen the byte 0x1B would be an arrow glyph, and a name would look like another one.
TEST_F(ListingScreenTest, ControlCharactersOfNamesAreShownEscaped) {
  write_file_bytes("FILEAREA.CTL", "FileArea ev\x1b[2Jil\r\nFileArea tab\tbed\x7f\r\n");
  for (const int row : {kStatusRow, kCheckListingRow}) {
    Listing l(row);
    EXPECT_EQ(0, l.run().exit_code);
    EXPECT_EQ((std::vector<std::string>{shown(1, "ev\\x1b[2Jil"), shown(2, "tab\\x09bed\\x7f")}),
              l.term.seen);
  }
}

TEST_F(ListingScreenTest, NoAreaShowsItsMessageAndGoesOn) {
  write_file_bytes("FILEAREA.CTL", "    ACS       Normal\r\nEnd FileArea\r\n");
  Listing l;
  l.found = true;
  EXPECT_EQ(0, l.run().exit_code);
  EXPECT_FALSE(l.found);
  EXPECT_EQ(std::vector<std::string>{"error while reading filearea.ctl !"}, l.term.seen);
  EXPECT_EQ(kLightGreen, l.term.screen().cell(1, kStatusRow).fg);
  EXPECT_EQ(std::vector<int>{500}, l.term.delays());
}

// A missing control file (or a directory in its place) ends the program with exit code 0 after
// its message; the cursor ends at the start of the row after row 20, in light grey.
TEST_F(ListingScreenTest, MissingFileEndsTheProgramAfterItsMessage) {
  ASSERT_EQ(0, ::mkdir("DIR.CTL", 0755));
  for (const char* path : {"MISSING.CTL", "DIR.CTL"}) {
    for (const int row : {kStatusRow, kCheckListingRow}) {
      SCOPED_TRACE(std::string(path) + " on row " + std::to_string(row));
      Listing l(row);
      const Outcome out = l.run(path);
      EXPECT_EQ(66, out.exit_code);
      // The row names no file: standard error names the path that was tried.
      const std::string cause =
          path == std::string("DIR.CTL") ? "a directory, not a file" : "No such file or directory";
      EXPECT_EQ("Tavrin: " + std::string(path) + ": " + cause + " (opening to read)\r\n",
                out.error_line);
      EXPECT_EQ("\xFE ERROR[11]: reading filearea.ctl failed! - Please check your config!",
                l.term.row(row));
      EXPECT_EQ(kLightRed, l.term.screen().cell(1, row).fg);
      EXPECT_EQ(1, l.con.where_x());
      EXPECT_EQ(kFarewellRow + 1, l.con.where_y());
      EXPECT_EQ(kLightGrey, l.con.screen().text_color());
      EXPECT_TRUE(l.term.delays().empty());
    }
  }
}

}  // namespace
}  // namespace shell
