#ifndef BASE_ANSI_TERMINAL_H_
#define BASE_ANSI_TERMINAL_H_

#include <optional>

#include "base/terminal.h"

namespace base {

/// The real terminal: raw mode (echo and signal keys off), the screen as ANSI sequences with
/// every code page 437 byte shown as its glyph in UTF-8, keys decoded to Key. Made only by main.
class AnsiTerminal : public Terminal {
 public:
  /// Takes over standard input and output (raw mode when they are a terminal).
  AnsiTerminal();
  /// Puts the terminal back (see restore()).
  ~AnsiTerminal() override;

  std::optional<Key> read_key() override;
  void present(const Screen& screen) override;
  void delay(int ms) override;

  /// Puts the terminal back as it was: modes, colours, cursor visible; the last screen stays.
  void restore();
};

}  // namespace base

#endif  // BASE_ANSI_TERMINAL_H_
