#include "base/term/ansi_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/cp437.h"
#include "base/fs/file_error.h"
#include "base/term/key_decoder.h"

// How this file works. The program draws into a Screen model; present() compares it with
// front_, what the terminal shows, and sends only the differing cells, positioned with CUP and
// coloured with SGR, as one write. Every byte goes out as its code page 437 glyph in UTF-8, so
// nothing from a file can ever reach the terminal as a control sequence.
//
// Signals do no work in their handlers: they set a flag and write a byte into a pipe (the
// self-pipe trick), so a wait in read_key or delay wakes up at once, with no race between testing
// the flag and going to sleep. The work (throwing Terminated, drawing the screen again) is done
// by the waiting code, never in the middle of a file operation.

namespace base::term {
namespace {

volatile std::sig_atomic_t g_terminate_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
int g_wake_pipe[2] = {-1, -1};

extern "C" void on_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGWINCH) {
    g_resized = 1;
  } else if (g_terminate_signal == 0) {
    g_terminate_signal = signal;
  }
  if (g_wake_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], "s", 1);
  }
  errno = saved_errno;
}

void drain_wake_pipe() {
  char buf[64];
  while (::read(g_wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

// The signals the terminal takes over, in the order of saved_actions_.
constexpr int kIgnored[] = {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGXFSZ};
constexpr int kCaught[] = {SIGTERM, SIGHUP, SIGWINCH};

// PC colours 0-7 (black, blue, green, cyan, red, magenta, brown, grey) as ANSI colour numbers.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_cup(std::string& out, int x, int y) {
  out += "\x1b[";
  out += std::to_string(y);
  out += ';';
  out += std::to_string(x);
  out += 'H';
}

// Bright text colours as bold with 30-37: the Linux console shows 90-97 wrongly or not at all,
// while bold brightens on both it and xterm-like terminals. Brown is ANSI yellow.
void append_sgr(std::string& out, const Cell& cell) {
  out += "\x1b[0";
  if (cell.fg >= 8) out += ";1";
  if (cell.blink) out += ";5";
  out += ";3";
  out += static_cast<char>('0' + kAnsiColour[cell.fg & 7]);
  out += ";4";
  out += static_cast<char>('0' + kAnsiColour[cell.bg & 7]);
  out += 'm';
}

bool same_colours(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

}  // namespace

AnsiTerminal::AnsiTerminal() : AnsiTerminal(STDIN_FILENO, STDOUT_FILENO) {}

AnsiTerminal::AnsiTerminal(int input_fd, int output_fd)
    : in_fd_(input_fd), out_fd_(output_fd), raw_(input_fd) {
  take_signals();
}

AnsiTerminal::~AnsiTerminal() { restore(); }

void AnsiTerminal::take_signals() {
  if (g_wake_pipe[0] < 0 && ::pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  g_terminate_signal = 0;
  g_resized = 0;
  std::size_t i = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  for (const int s : kIgnored) ::sigaction(s, &action, &saved_actions_[i++]);
  // SA_RESTART: file operations elsewhere must not fail with EINTR; the waits here are woken by
  // the pipe instead.
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;
  for (const int s : kCaught) ::sigaction(s, &action, &saved_actions_[i++]);
}

void AnsiTerminal::check_signals() {
  if (g_terminate_signal != 0) throw Terminated{g_terminate_signal};
  if (g_resized != 0) {
    g_resized = 0;
    // A resized terminal may have moved, wrapped or dropped anything: draw it all again.
    front_valid_ = false;
    if (has_last_) draw(last_);
  }
}

AnsiTerminal::Wait AnsiTerminal::wait_for(int fd, int timeout_ms) {
  pollfd fds[2] = {{g_wake_pipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
  const int r = ::poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
  if (r == 0) return Wait::kSilence;
  if (r < 0) return errno == EINTR ? Wait::kSignal : Wait::kReady;
  if (fds[0].revents != 0) {
    drain_wake_pipe();
    return Wait::kSignal;
  }
  return Wait::kReady;  // input, or its end or error, which the read will tell
}

std::optional<Key> AnsiTerminal::read_key() {
  for (;;) {
    check_signals();
    if (!pending_.empty()) {
      const Decoded d = decode_key(pending_);
      if (d.status != Decoded::Status::kNeedMore) {
        pending_.erase(0, d.used);
        if (d.status == Decoded::Status::kKey) return d.key;
        continue;  // unknown sequence, skipped whole
      }
    }
    Wait wait = Wait::kSilence;
    if (!input_ended_) wait = wait_for(in_fd_, pending_.empty() ? -1 : kEscapeSilenceMs);
    if (wait == Wait::kSignal) continue;
    if (wait == Wait::kSilence) {
      if (pending_.empty()) return std::nullopt;  // input has ended
      // An incomplete sequence that nothing follows: a lone ESC is the Escape key; the broken
      // start of anything else is dropped.
      const bool escape = pending_[0] == '\x1b';
      pending_.erase(0, 1);
      if (escape) return Key::kEscape;
      continue;
    }
    // One byte at a time: input after the last key the program takes stays unread for
    // whoever reads the same input next.
    char c;
    const ssize_t n = ::read(in_fd_, &c, 1);
    if (n > 0) {
      pending_.push_back(c);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of a pipe, a hung-up terminal (EIO) or no input at all: the keyboard is gone.
      input_ended_ = true;
    }
  }
}

// A key typed ahead is only looked at, never read here: should no prompt follow, it stays for
// whoever reads the same input next, as every byte after the last key the program takes.
void AnsiTerminal::delay(int ms, Wake wake) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  bool watch_keys = wake == Wake::kOnKey && !input_ended_;
  for (;;) {
    check_signals();
    // Bytes taken in already (the rest of a sequence) are a key waiting too.
    if (wake == Wake::kOnKey && !pending_.empty()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    if (wait_for(watch_keys ? in_fd_ : -1, static_cast<int>(left)) != Wait::kReady || !watch_keys)
      continue;
    int waiting = 0;
    if (::ioctl(in_fd_, FIONREAD, &waiting) == 0 && waiting > 0) return;
    // Readable with nothing to read: the input has ended (or broken), which poll would report at
    // once for ever. read_key finds that out; here only the time and the signals count now.
    watch_keys = false;
  }
}

std::optional<TerminalSize> AnsiTerminal::size() const {
  winsize ws{};
  // A pty that nobody has given a size reports 0 x 0: that says nothing either.
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return std::nullopt;
  return TerminalSize{ws.ws_col, ws.ws_row};
}

void AnsiTerminal::present(const Screen& screen) {
  last_ = screen;
  has_last_ = true;
  if (g_resized != 0) {
    g_resized = 0;
    front_valid_ = false;
  }
  draw(screen);
}

void AnsiTerminal::draw(const Screen& screen) {
  std::string out;
  bool hidden = false;
  const bool full = !front_valid_;
  if (full) {
    // The terminal's content is unknown (old shell text, or a resize): clear it, so nothing
    // outside the 80 x 25 cells shows either, then draw every cell.
    out += "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    hidden = true;
    term_attr_.reset();
    term_x_ = term_y_ = 0;
  }
  for (int y = 1; y <= Screen::kRows; ++y) {
    for (int x = 1; x <= Screen::kColumns; ++x) {
      const Cell& cell = screen.cell(x, y);
      Cell& shown = front_[static_cast<std::size_t>(y - 1) * Screen::kColumns +
                           static_cast<std::size_t>(x - 1)];
      if (!full && shown == cell) continue;
      if (!hidden) {
        out += "\x1b[?25l";
        hidden = true;
      }
      if (x != term_x_ || y != term_y_) append_cup(out, x, y);
      if (!term_attr_ || !same_colours(*term_attr_, cell)) {
        append_sgr(out, cell);
        term_attr_ = cell;
      }
      out += cp437_to_utf8(cell.ch);
      // Past column 80 the terminal waits to wrap; the next cell always gets its own CUP.
      term_x_ = x + 1;
      term_y_ = y;
      shown = cell;
    }
  }
  front_valid_ = true;
  if (screen.cursor_x() != term_x_ || screen.cursor_y() != term_y_) {
    append_cup(out, screen.cursor_x(), screen.cursor_y());
    term_x_ = screen.cursor_x();
    term_y_ = screen.cursor_y();
  }
  if (hidden) out += "\x1b[?25h";
  // BEL written to the screen rings the bell once per frame, however many there were.
  if (screen.bells() > bells_) out += '\a';
  bells_ = screen.bells();
  send(out, true);
}

void AnsiTerminal::send(const std::string& bytes, bool errors_end_run) {
  std::size_t done = 0;
  while (done < bytes.size() && !output_dead_) {
    const ssize_t n = ::write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd fd{out_fd_, POLLOUT, 0};
      ::poll(&fd, 1, 100);
      continue;
    }
    // A terminal that has hung up takes nothing more; SIGHUP ends the run at its next wait.
    if (errno == EIO || !errors_end_run) {
      output_dead_ = true;
      return;
    }
    fs::fail_errno(errno, "standard output (the terminal)", fs::FileOp::kWrite);
  }
}

void AnsiTerminal::restore() {
  if (restored_) return;
  restored_ = true;
  if (has_last_) {
    // The last screen stays (no alternate screen) and the cursor where the program left it, in
    // the terminal's own colours. Only a run that ended in the middle of a row (a runtime error,
    // a signal) gets a line end, so that what follows starts on a fresh row.
    std::string out = "\x1b[0m";
    append_cup(out, last_.cursor_x(), last_.cursor_y());
    out += "\x1b[?25h";
    if (last_.cursor_x() > 1) out += "\r\n";
    send(out, false);
  }
  raw_.restore();
  std::size_t i = 0;
  for (const int s : kIgnored) ::sigaction(s, &saved_actions_[i++], nullptr);
  for (const int s : kCaught) ::sigaction(s, &saved_actions_[i++], nullptr);
}

}  // namespace base::term
