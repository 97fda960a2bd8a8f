#ifndef BASE_TERM_CONSOLE_H_
#define BASE_TERM_CONSOLE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/term/screen.h"

namespace base::term {

class Terminal;

/// The colour text screen and the keyboard as every run uses them: the screen model with its
/// window, cursor and colours, shown on the terminal at the end of every write, and the two ways
/// of reading the keyboard. When keyboard input has ended, reading throws InputEnded
/// (base/term/terminal.h).
///
/// Everything written is text (code page 437): its control characters are shown escaped ("\x1b",
/// base::escape_controls), whoever made it, so a name from disk or input can neither move the
/// cursor nor ring the bell. Only the console itself starts a new line (write_line, the echo).
class Console {
 public:
  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  void window(int x1, int y1, int x2, int y2);
  void gotoxy(int x, int y);
  void clrscr();
  void textcolor(int c);
  void textbackground(int c);
  /// Writes `text` at the cursor, its control characters escaped.
  void write(std::string_view text);
  /// Writes `text` as write() does, then goes to the start of the next row.
  void write_line(std::string_view text = {});
  /// Puts back a cell saved from the screen at the cursor: its glyph (even ⌂, 0x7F, as the echo
  /// leaves it), colours and blinking. A cell never holds a byte the screen acts on.
  void put(const Cell& cell);

  /// Reads a line with echo: bytes 0x20-0xFF while it holds fewer than 126; Backspace removes
  /// the last, Escape all; Enter ends it and moves to the start of the next row. A character
  /// that code page 437 has no form for is not taken; dropped() names it afterwards.
  std::string read_line();
  /// The same, but Escape on a line that is already empty leaves the input: std::nullopt, the
  /// cursor where it was.
  std::optional<std::string> read_line_or_leave();
  /// The characters the last line read did not take, once each in the order typed (those typed
  /// before an Escape that cleared the line do not count).
  const std::u32string& dropped() const { return dropped_; }
  /// "`label`: U+20AC has no code page 437 form" for the first character the last line input
  /// dropped; nothing when it dropped none.
  std::optional<std::string> dropped_reason(std::string_view label) const;
  /// Waits for one key without echo; a key without a character gives 0, then its scan code at
  /// the next call, without waiting.
  std::uint8_t read_key();
  /// A pause of the screens, `ms` milliseconds: a key that is waiting (typed ahead) ends it at
  /// once and is read by the next prompt; with the pauses off it takes no time at all.
  void delay(int ms);
  /// Waits `ms` milliseconds whatever is typed, pauses off or not (a wait that must last).
  void wait(int ms);
  /// Turns the pauses of delay() on (as at the start) or off.
  void set_pauses(bool on) { pauses_ = on; }
  bool pauses() const { return pauses_; }

  const Screen& screen() const { return screen_; }
  int where_x() const { return screen_.where_x(); }
  int where_y() const { return screen_.where_y(); }

 private:
  void present();
  void erase_last();

  Terminal& terminal_;
  Screen screen_;
  std::optional<std::string> read_line(bool leave_on_escape);

  std::optional<std::uint8_t> pending_scan_;
  std::u32string dropped_;
  bool pauses_ = true;
};

}  // namespace base::term

#endif  // BASE_TERM_CONSOLE_H_
