#include "base/term/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace base::term {
namespace {

// A screen whose every row shows its own letter ("AAAA...", "BBBB...", ...), so that moved and
// untouched cells can be told apart.
Screen lettered_screen() {
  Screen s;
  for (int y = 1; y <= Screen::kRows; ++y) {
    s.gotoxy(1, y);
    s.write(std::string(y == Screen::kRows ? 79 : 80, static_cast<char>('A' + y - 1)));
  }
  s.gotoxy(1, 1);
  return s;
}

std::string trimmed(const Screen& s, int y) {
  std::string text = s.row_text(y);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Screen, WindowIgnoresRectanglesThatLeaveTheScreenOrAreEmpty) {
  const struct {
    int x1, y1, x2, y2;
  } kBad[] = {{0, 4, 65, 14}, {1, 0, 65, 14},  {1, 4, 81, 14},
              {1, 4, 65, 26}, {66, 4, 65, 14}, {1, 15, 65, 14}};
  for (const auto& b : kBad) {
    SCOPED_TRACE(testing::Message() << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2);
    Screen s;
    s.window(1, 4, 65, 14);
    s.gotoxy(3, 2);
    s.window(b.x1, b.y1, b.x2, b.y2);
    EXPECT_EQ(3, s.cursor_x());  // the cursor stays where it was
    EXPECT_EQ(5, s.cursor_y());
    s.gotoxy(65, 11);  // the old window still holds
    EXPECT_EQ(65, s.cursor_x());
    EXPECT_EQ(14, s.cursor_y());
  }
  Screen s;
  s.gotoxy(10, 10);
  s.window(5, 5, 5, 5);  // a single cell is a window
  EXPECT_EQ(5, s.cursor_x());
  EXPECT_EQ(5, s.cursor_y());
}

TEST(Screen, GotoxyCountsInsideTheWindowAndIgnoresCellsOutside) {
  const struct {
    int x, y;
    int want_x, want_y;  // on the whole screen
  } kCases[] = {
      {1, 1, 1, 4},  {65, 11, 65, 14}, {30, 5, 30, 8}, {66, 1, 7, 5},
      {1, 12, 7, 5}, {0, 3, 7, 5},     {3, 0, 7, 5},   {-1, 1, 7, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Screen s;
    s.window(1, 4, 65, 14);
    s.gotoxy(7, 2);
    s.gotoxy(c.x, c.y);
    EXPECT_EQ(c.want_x, s.cursor_x());
    EXPECT_EQ(c.want_y, s.cursor_y());
    EXPECT_EQ(c.want_x, s.where_x());
    EXPECT_EQ(c.want_y - 3, s.where_y());
  }
}

TEST(Screen, WriteWrapsAtTheWindowsRightEdge) {
  Screen s = lettered_screen();
  s.window(1, 4, 65, 14);
  s.write(std::string(66, 'x'));
  EXPECT_EQ(std::string(65, 'x') + std::string(15, 'D'), s.row_text(4));
  EXPECT_EQ("x" + std::string(79, 'E'), s.row_text(5));
  EXPECT_EQ(2, s.where_x());
  EXPECT_EQ(2, s.where_y());
}

TEST(Screen, ScrollMovesOnlyTheWindow) {
  // By line feed on the bottom row, and by writing past the window's last cell.
  for (const char* how : {"\n", "*"}) {
    SCOPED_TRACE(how);
    Screen s = lettered_screen();
    s.window(1, 4, 65, 14);
    s.textcolor(14);
    s.textbackground(1);
    s.gotoxy(how[0] == '\n' ? 10 : 65, 11);
    s.write(how);
    EXPECT_EQ(std::string(80, 'C'), s.row_text(3));
    EXPECT_EQ(std::string(65, 'E') + std::string(15, 'D'), s.row_text(4));
    const std::string last = how[0] == '\n' ? "N" : "*";  // the byte written before the scroll
    EXPECT_EQ(std::string(64, 'N') + last + std::string(15, 'M'), s.row_text(13));
    EXPECT_EQ(std::string(65, ' ') + std::string(15, 'N'), s.row_text(14));
    EXPECT_EQ(std::string(80, 'O'), s.row_text(15));
    EXPECT_EQ((Cell{' ', 14, 1, false}), s.cell(1, 14));  // the new row in the current colours
    EXPECT_EQ(how[0] == '\n' ? 10 : 1, s.cursor_x());     // LF keeps the column
    EXPECT_EQ(14, s.cursor_y());
  }
}

TEST(Screen, ClearFillsTheWindowWithBlanksInTheCurrentColours) {
  Screen s = lettered_screen();
  s.window(1, 4, 65, 14);
  s.textcolor(14 + 16);
  s.textbackground(1);
  s.gotoxy(20, 5);
  s.clrscr();
  EXPECT_EQ((Cell{' ', 14, 1, true}), s.cell(1, 4));
  EXPECT_EQ((Cell{' ', 14, 1, true}), s.cell(65, 14));
  EXPECT_EQ((Cell{'D', 7, 0, false}), s.cell(66, 4));
  EXPECT_EQ((Cell{'C', 7, 0, false}), s.cell(1, 3));
  EXPECT_EQ((Cell{'O', 7, 0, false}), s.cell(1, 15));
  EXPECT_EQ(1, s.cursor_x());
  EXPECT_EQ(4, s.cursor_y());
}

TEST(Screen, ControlBytesMoveTheCursor) {
  Screen s;
  s.window(11, 4, 65, 14);
  s.gotoxy(1, 2);
  s.write("\b");  // at the left edge: stays
  EXPECT_EQ(11, s.cursor_x());
  s.write("ab\bc\r");  // BS erases nothing; CR back to the left edge
  EXPECT_EQ("ac", s.row_text(5).substr(10, 2));
  EXPECT_EQ(11, s.cursor_x());
  s.write("\x07\n");
  EXPECT_EQ(1, s.bells());
  EXPECT_EQ('a', s.cell(11, 5).ch);  // BEL writes no cell
  EXPECT_EQ(6, s.cursor_y());
  s.write(std::string("\x00\x1A\xFE", 3));  // every other byte is a glyph
  EXPECT_EQ(std::string("\x00\x1A\xFE", 3), s.row_text(6).substr(10, 3));
}

TEST(Screen, ColoursAndBlink) {
  const struct {
    int fg, bg;
    Cell want;
  } kCases[] = {
      {7, 0, {'x', 7, 0, false}},   {15, 7, {'x', 15, 7, false}},
      {16, 0, {'x', 0, 0, true}},   {30, 9, {'x', 14, 1, true}},  // above 15 blinks
      {31, 15, {'x', 15, 7, true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fg << "," << c.bg);
    Screen s;
    s.textcolor(c.fg);
    s.textbackground(c.bg);
    s.write("x");
    EXPECT_EQ(c.want, s.cell(1, 1));
  }
  Screen s;
  s.textcolor(20);
  s.textbackground(3);  // the background leaves the text colour and blink alone
  s.textcolor(4);       // a text colour up to 15 turns blink off and keeps the background
  s.write("y");
  EXPECT_EQ((Cell{'y', 4, 3, false}), s.cell(1, 1));
  EXPECT_EQ("y", trimmed(s, 1));
}

}  // namespace
}  // namespace base::term
