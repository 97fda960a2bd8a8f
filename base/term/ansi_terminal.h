#ifndef BASE_TERM_ANSI_TERMINAL_H_
#define BASE_TERM_ANSI_TERMINAL_H_

#include <array>
#include <csignal>
#include <optional>
#include <string>

#include "base/term/raw_mode.h"
#include "base/term/screen.h"
#include "base/term/terminal.h"

namespace base::term {

/// The real terminal: raw mode (echo and signal keys off), the screen as ANSI sequences with
/// every code page 437 byte shown as its glyph in UTF-8, keys decoded to Key. Made only by main.
///
/// Signals while it lives: SIGINT, SIGQUIT, SIGTSTP, SIGPIPE and SIGXFSZ are ignored; SIGWINCH
/// draws the whole screen again at once; SIGTERM and SIGHUP end the run at the next wait
/// (read_key or delay), which throws Terminated (base/term/terminal.h), so no file is left
/// half-written. A failed screen write ends the run by the file-error rule, except on a terminal
/// that has hung up, whose output is dropped.
class AnsiTerminal : public Terminal {
 public:
  /// After a lone ESC, this much silence makes it the Escape key.
  static constexpr int kEscapeSilenceMs = 50;

  /// Takes over standard input and output (raw mode when they are a terminal).
  AnsiTerminal();
  /// Same on other descriptors (a pipe or a pty in the tests); they stay open afterwards.
  AnsiTerminal(int input_fd, int output_fd);
  /// Puts the terminal back (see restore()).
  ~AnsiTerminal() override;
  AnsiTerminal(const AnsiTerminal&) = delete;
  AnsiTerminal& operator=(const AnsiTerminal&) = delete;

  /// Waits for a key; std::nullopt once input has ended (EOF).
  std::optional<Key> read_key() override;
  /// Sends the cells changed since the last frame in one write; the first frame draws them all.
  void present(const Screen& screen) override;
  /// Sleeps `ms` milliseconds; a resize is drawn at once, SIGTERM/SIGHUP end the wait. With
  /// Wake::kOnKey a key typed before or during the pause ends it; its bytes stay unread.
  void delay(int ms, Wake wake) override;
  /// The size the output terminal reports; std::nullopt when the output is no terminal.
  std::optional<TerminalSize> size() const override;

  /// Puts the terminal back as it was: modes, colours, cursor visible; the last screen stays,
  /// with a line end after the cursor so the shell starts on a fresh line. Safe to call twice.
  void restore();

 private:
  enum class Wait { kReady, kSilence, kSignal };

  void take_signals();
  void check_signals();
  Wait wait_for(int fd, int timeout_ms);
  void draw(const Screen& screen);
  void send(const std::string& bytes, bool errors_end_run);

  int in_fd_;
  int out_fd_;
  RawMode raw_;
  std::string pending_;  // input bytes not yet decoded
  bool input_ended_ = false;

  // What the terminal shows: valid only after a full frame; the terminal's own content is
  // unknown before that.
  std::array<Cell, Screen::kColumns * Screen::kRows> front_{};
  bool front_valid_ = false;
  Screen last_;
  bool has_last_ = false;
  int bells_ = 0;
  // Where the terminal's cursor and colours are now; x 0 means unknown.
  int term_x_ = 0, term_y_ = 0;
  std::optional<Cell> term_attr_;
  bool output_dead_ = false;

  static constexpr int kSignalCount = 8;
  std::array<struct sigaction, kSignalCount> saved_actions_{};
  bool restored_ = false;
};

}  // namespace base::term

#endif  // BASE_TERM_ANSI_TERMINAL_H_
