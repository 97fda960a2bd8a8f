#include "base/term/raw_mode.h"

#include <unistd.h>

namespace base::term {

RawMode::RawMode(int fd) : fd_(fd) {
  if (!::isatty(fd_) || ::tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  // BRKINT off too: a break (Ctrl-Break on a serial line) must not become SIGINT.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  // IEXTEN off so that Ctrl-V and Ctrl-O reach the program instead of the line discipline.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW rather than TCSAFLUSH: keys typed ahead before the start are kept, as on a PC.
  if (::tcsetattr(fd_, TCSANOW, &raw) == 0) active_ = 1;
}

RawMode::~RawMode() { restore(); }

void RawMode::restore() {
  if (!active_) return;
  active_ = 0;
  ::tcsetattr(fd_, TCSANOW, &saved_);  // async-signal-safe
}

}  // namespace base::term
