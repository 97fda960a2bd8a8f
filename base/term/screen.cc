/*
 * Keeps the text screen as cells, with a window, cursor and current colours: window and gotoxy
 * place the cursor, write stores bytes at it, wrapping and scrolling inside the window, and
 * row_text reads a row back.
 */
#include "base/term/screen.h"

namespace base::term {

Screen::Screen() = default;

void Screen::window(int x1, int y1, int x2, int y2) {
  // A window off the screen or inverted is ignored, leaving window and cursor as they were.
  if (x1 < 1 || y1 < 1 || x2 > kColumns || y2 > kRows || x1 > x2 || y1 > y2) return;
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  cx_ = x1;
  cy_ = y1;
}

void Screen::gotoxy(int x, int y) {
  if (x < 1 || y < 1) return;
  // Coordinates are window-relative: in window (1,4,65,14), gotoxy(60,5) puts the cursor at column
  // 60, row 8.
  const int ax = x1_ + x - 1;
  const int ay = y1_ + y - 1;
  if (ax > x2_ || ay > y2_) return;
  cx_ = ax;
  cy_ = ay;
}

void Screen::clrscr() {
  const Cell blank{' ', fg_, bg_, blink_};
  for (int y = y1_; y <= y2_; ++y)
    for (int x = x1_; x <= x2_; ++x) cells_[index(x, y)] = blank;
  cx_ = x1_;
  cy_ = y1_;
}

void Screen::textcolor(int c) {
  if (c < 0) c = 0;
  // Colours above 15 blink: textcolor(28) gives foreground 12, blinking.
  fg_ = static_cast<std::uint8_t>(c % 16);
  blink_ = c > 15;
}

void Screen::textbackground(int c) {
  if (c < 0) c = 0;
  bg_ = static_cast<std::uint8_t>(c % 8);
}

void Screen::scroll_up() {
  // Only the window's cells move; cells beside it stay.
  for (int y = y1_; y < y2_; ++y)
    for (int x = x1_; x <= x2_; ++x) cells_[index(x, y)] = cells_[index(x, y + 1)];
  const Cell blank{' ', fg_, bg_, blink_};
  for (int x = x1_; x <= x2_; ++x) cells_[index(x, y2_)] = blank;
}

void Screen::line_feed() {
  if (cy_ < y2_) {
    ++cy_;
  } else {
    scroll_up();
  }
}

void Screen::write(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    switch (b) {
      case '\r':
        cx_ = x1_;
        break;
      case '\n':
        line_feed();
        break;
      case 0x08:
        if (cx_ > x1_) --cx_;
        break;
      case 0x07:
        ++bells_;
        break;
      default:
        cells_[index(cx_, cy_)] = Cell{b, fg_, bg_, blink_};
        // At the window's right edge the cursor wraps to its left column and feeds a line.
        if (cx_ < x2_) {
          ++cx_;
        } else {
          cx_ = x1_;
          line_feed();
        }
    }
  }
}

std::string Screen::row_text(int y) const {
  std::string out;
  out.reserve(kColumns);
  // The whole row, ignoring the window.
  for (int x = 1; x <= kColumns; ++x) out.push_back(static_cast<char>(cell(x, y).ch));
  return out;
}

}  // namespace base::term
