#ifndef BASE_TERM_SCREEN_H_
#define BASE_TERM_SCREEN_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The 80 x 25 colour text screen as plain data: cells of one code page 437 byte with a text
// colour (0-15), a background (0-7) and a blink mark; a window, a cursor and the current colours.
// Columns and rows count from 1. Positions given to gotoxy and returned by where_x/where_y are
// inside the current window; cell() and cursor_x/cursor_y are on the whole screen.

namespace base::term {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool blink = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  /// Blank, light grey on black, the whole screen as window, cursor at (1, 1).
  Screen();

  /// Columns x1..x2, rows y1..y2; ignored when the rectangle is empty or leaves the screen.
  /// The cursor goes to the window's top left.
  void window(int x1, int y1, int x2, int y2);
  /// Ignored when x or y is 0 or the cell lies outside the window.
  void gotoxy(int x, int y);
  /// Fills the window with blanks in the current colours; cursor to its top left.
  void clrscr();
  /// Text colour c, blink off; above 15: colour c mod 16 with blink on. Background stays.
  void textcolor(int c);
  /// Background c mod 8; text colour and blink stay.
  void textbackground(int c);
  /// Writes each byte at the cursor; wraps at the window's right edge and scrolls the window at
  /// its bottom. CR, LF, BS and BEL act as on a PC screen; every other byte is a glyph.
  void write(std::string_view bytes);

  int where_x() const { return cx_ - x1_ + 1; }
  int where_y() const { return cy_ - y1_ + 1; }
  int window_width() const { return x2_ - x1_ + 1; }
  /// The current window's corners on the whole screen.
  int window_x1() const { return x1_; }
  int window_y1() const { return y1_; }
  int window_x2() const { return x2_; }
  int window_y2() const { return y2_; }
  int cursor_x() const { return cx_; }
  int cursor_y() const { return cy_; }
  int text_color() const { return fg_ + (blink_ ? 16 : 0); }
  int background() const { return bg_; }
  int bells() const { return bells_; }
  bool is_whole_screen() const { return x1_ == 1 && y1_ == 1 && x2_ == kColumns && y2_ == kRows; }

  const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }
  /// The 80 bytes of row `y`.
  std::string row_text(int y) const;

 private:
  static int index(int x, int y) { return (y - 1) * kColumns + (x - 1); }
  void line_feed();
  void scroll_up();

  std::array<Cell, kColumns * kRows> cells_{};
  int x1_ = 1, y1_ = 1, x2_ = kColumns, y2_ = kRows;
  int cx_ = 1, cy_ = 1;
  std::uint8_t fg_ = 7, bg_ = 0;
  bool blink_ = false;
  int bells_ = 0;
};

}  // namespace base::term

#endif  // BASE_TERM_SCREEN_H_
