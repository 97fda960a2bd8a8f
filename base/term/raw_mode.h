#ifndef BASE_TERM_RAW_MODE_H_
#define BASE_TERM_RAW_MODE_H_

#include <termios.h>

namespace base::term {

/// Raw keyboard mode of a terminal for the life of the object: no echo, no line editing, no
/// signal keys (Ctrl-C, Ctrl-\, Ctrl-Z arrive as bytes), no XON/XOFF, CR not turned into LF.
/// Does nothing when the descriptor is not a terminal.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  /// Puts the saved modes back. Safe to call more than once, and from a signal handler.
  void restore();
  /// True while the terminal is in raw mode.
  bool active() const { return active_ != 0; }

 private:
  int fd_;
  termios saved_{};
  volatile int active_ = 0;
};

}  // namespace base::term

#endif  // BASE_TERM_RAW_MODE_H_
