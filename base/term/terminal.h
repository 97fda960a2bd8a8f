#ifndef BASE_TERM_TERMINAL_H_
#define BASE_TERM_TERMINAL_H_

#include <exception>
#include <optional>

#include "base/term/key.h"

namespace base::term {

class Screen;

/// Keyboard input ended (a pipe closed, or a test script ran out) while the program waited for a
/// key: thrown by the console, and the run ends, since nobody is left to answer.
struct InputEnded : std::exception {
  const char* what() const noexcept override { return "keyboard input ended"; }
};

/// SIGTERM or SIGHUP arrived: thrown by the real terminal at its next wait, and the run ends with
/// exit code 128 + `signal`.
struct Terminated : std::exception {
  explicit Terminated(int s = 0) : signal(s) {}
  const char* what() const noexcept override { return "ended by a signal"; }
  int signal = 0;
};

/// A terminal's size in character cells.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

/// What may end a pause before its time: nothing (a wait that must last, such as the wait for
/// another run's lock), or a key that is waiting, typed and not yet read (the pauses of the
/// screens: the sysop who types ahead skips them, and the key is read by the next prompt).
enum class Wake { kNever, kOnKey };

/// The only seam between the program and a device: the real terminal (base/term/ansi_terminal.h) or
/// the scripted one of the tests (base/term/test/scripted_terminal.h).
class Terminal {
 public:
  virtual ~Terminal() = default;
  /// Waits for the next key; std::nullopt once input has ended (EOF, or a test script ran out).
  virtual std::optional<Key> read_key() = 0;
  /// Shows `screen` (every cell and the cursor) on the device.
  virtual void present(const Screen& screen) = 0;
  /// Pauses `ms` milliseconds, or less as `wake` allows (the scripted face records the pause
  /// instead). A key that ends a pause stays to be read.
  virtual void delay(int ms, Wake wake) = 0;
  /// The device's size; std::nullopt where it has none or does not tell (a pipe, a file).
  virtual std::optional<TerminalSize> size() const { return std::nullopt; }
};

}  // namespace base::term

#endif  // BASE_TERM_TERMINAL_H_
