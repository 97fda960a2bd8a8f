#include "base/term/console.h"

#include "base/cp437.h"
#include "base/term/terminal.h"
#include "base/text.h"

namespace base::term {

namespace {
constexpr std::size_t kMaxInputLine = 126;
}

void Console::present() { terminal_.present(screen_); }

void Console::window(int x1, int y1, int x2, int y2) {
  screen_.window(x1, y1, x2, y2);
  present();
}

void Console::gotoxy(int x, int y) {
  screen_.gotoxy(x, y);
  present();
}

void Console::clrscr() {
  screen_.clrscr();
  present();
}

void Console::textcolor(int c) { screen_.textcolor(c); }

void Console::textbackground(int c) { screen_.textbackground(c); }

// The screen acts on CR, LF, BS and BEL and shows every other byte as its glyph: a text reaches
// it escaped, so that only the console's own line ends and erasing act.
void Console::write(std::string_view text) {
  screen_.write(escape_controls(text, TextCode::kCp437));
  present();
}

void Console::put(const Cell& cell) {
  screen_.textcolor(cell.fg + (cell.blink ? 16 : 0));
  screen_.textbackground(cell.bg);
  const char glyph = static_cast<char>(cell.ch);
  screen_.write(std::string_view(&glyph, 1));
  present();
}

void Console::write_line(std::string_view text) {
  screen_.write(escape_controls(text, TextCode::kCp437));
  screen_.write("\r\n");
  present();
}

std::uint8_t Console::read_key() {
  if (pending_scan_) {
    const std::uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  present();
  std::optional<Key> key = terminal_.read_key();
  // A character without a code page 437 form is no key of a prompt.
  while (key && key->is_foreign()) key = terminal_.read_key();
  if (!key) throw InputEnded{};
  if (key->is_char()) return key->code;
  pending_scan_ = key->code;
  return 0;
}

// Takes the last echoed character off the screen. A long line wraps at the window's right edge,
// so at the left edge the character to blank is the last one of the row above; BS alone stops
// at the edge and would blank nothing.
void Console::erase_last() {
  if (screen_.where_x() > 1) {
    screen_.write("\b \b");
    return;
  }
  const int row_above = screen_.where_y() - 1;
  if (row_above < 1) return;  // scrolled out of the window: nothing left to blank
  screen_.gotoxy(screen_.window_width(), row_above);
  screen_.write(" ");  // wraps back to the start of the row below
  screen_.gotoxy(screen_.window_width(), row_above);
}

std::optional<std::string> Console::dropped_reason(std::string_view label) const {
  if (dropped_.empty()) return std::nullopt;
  return std::string(label) + ": " + base::code_point_name(dropped_.front()) +
         " has no code page 437 form";
}

std::string Console::read_line() { return *read_line(false); }

std::optional<std::string> Console::read_line_or_leave() { return read_line(true); }

std::optional<std::string> Console::read_line(bool leave_on_escape) {
  std::string line;
  dropped_.clear();
  for (;;) {
    present();
    const std::optional<Key> key = terminal_.read_key();
    if (!key) throw InputEnded{};
    if (key->is_foreign()) {
      if (dropped_.find(key->code_point) == std::u32string::npos) dropped_ += key->code_point;
      continue;
    }
    if (!key->is_char()) continue;  // function and cursor keys are ignored
    const std::uint8_t c = key->code;
    if (c == '\r') {
      write_line();
      return line;
    }
    if (c == 0x08) {
      if (!line.empty()) {
        line.pop_back();
        erase_last();
      }
    } else if (c == 0x1B) {
      if (line.empty() && leave_on_escape) return std::nullopt;
      while (!line.empty()) {
        line.pop_back();
        erase_last();
      }
      dropped_.clear();
    } else if (c >= 0x20 && line.size() < kMaxInputLine) {
      // The echo shows the glyph typed (⌂ is 0x7F) in one cell, as Backspace takes it away.
      line.push_back(static_cast<char>(c));
      screen_.write(std::string_view(&line.back(), 1));
    }
  }
}

void Console::delay(int ms) {
  present();
  // The scan code of a key read half is a key waiting too: it ends the pause before it starts.
  if (!pauses_ || pending_scan_) return;
  terminal_.delay(ms, Wake::kOnKey);
}

void Console::wait(int ms) {
  present();
  terminal_.delay(ms, Wake::kNever);
}

}  // namespace base::term
