#include "base/term/ansi_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/cp437.h"
#include "base/fs/file_error.h"
#include "base/term/screen.h"

namespace base::term {
namespace {

// Reads whatever the terminal has written so far.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// A small model of the receiving terminal: enough of ANSI (CUP, SGR, ED, cursor visibility,
// BEL) to rebuild what a real one would show from the bytes sent. Anything else fails the test,
// so a stray control sequence is caught.
struct Emulator {
  struct Shown {
    std::string glyph = "?";  // never drawn
    std::string sgr;
  };
  std::vector<Shown> cells = std::vector<Shown>(80 * 25);
  int x = 1, y = 1;
  std::string sgr = "0";
  bool cursor_visible = true;
  int bells = 0;
  int glyphs_written = 0;

  Shown& at(int cx, int cy) {
    return cells[static_cast<std::size_t>(cy - 1) * 80 + static_cast<std::size_t>(cx - 1)];
  }

  void feed(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == 0x1b) {
        ASSERT_LT(i + 1, s.size());
        ASSERT_EQ('[', s[i + 1]) << "unexpected escape at " << i;
        std::size_t j = i + 2;
        while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7e)) ++j;
        ASSERT_LT(j, s.size());
        const std::string params = s.substr(i + 2, j - i - 2);
        switch (s[j]) {
          case 'H': {
            const auto semi = params.find(';');
            y = std::atoi(params.substr(0, semi).c_str());
            x = std::atoi(params.substr(semi + 1).c_str());
            break;
          }
          case 'm':
            sgr = params;
            break;
          case 'J':
            ASSERT_EQ("2", params);
            for (auto& cell : cells) cell = Shown{" ", sgr};
            break;
          case 'l':
            ASSERT_EQ("?25", params);
            cursor_visible = false;
            break;
          case 'h':
            ASSERT_EQ("?25", params);
            cursor_visible = true;
            break;
          default:
            FAIL() << "unexpected sequence " << params << s[j];
        }
        i = j + 1;
      } else if (c == 0x07) {
        ++bells;
        ++i;
      } else if (c == '\r' || c == '\n') {
        ++i;  // only restore() sends a line end
      } else {
        ASSERT_GE(c, 0x20) << "control byte " << int(c) << " reached the terminal";
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ASSERT_TRUE(x >= 1 && x <= 80 && y >= 1 && y <= 25) << x << "," << y;
        at(x, y) = Shown{s.substr(i, len), sgr};
        ++x;
        ++glyphs_written;
        i += len;
      }
    }
  }
};

std::string expected_sgr(const Cell& c) {
  static const char* const kAnsi = "04261537";
  std::string s = "0";
  if (c.fg >= 8) s += ";1";
  if (c.blink) s += ";5";
  return s + ";3" + kAnsi[c.fg & 7] + ";4" + kAnsi[c.bg & 7];
}

class AnsiTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, ::pipe(in_));
    ASSERT_EQ(0, ::pipe(out_));
    term_.emplace(in_[0], out_[1]);
  }
  void TearDown() override {
    term_.reset();
    for (int fd : {in_[0], in_[1], out_[0], out_[1]})
      if (fd >= 0) ::close(fd);
  }
  // Presents the model and feeds what was sent to the emulator; returns the bytes.
  std::string show() {
    term_->present(screen_);
    std::string sent = drain(out_[0]);
    emu_.feed(sent);
    return sent;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::write(in_[1], bytes.data(), bytes.size()));
  }
  void end_input() {
    ::close(in_[1]);
    in_[1] = -1;
  }
  void expect_emulator_shows_model() {
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        const Cell& c = screen_.cell(x, y);
        SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
        ASSERT_EQ(std::string(cp437_to_utf8(c.ch)), emu_.at(x, y).glyph);
        ASSERT_EQ(expected_sgr(c), emu_.at(x, y).sgr);
      }
    EXPECT_EQ(screen_.cursor_x(), emu_.x);
    EXPECT_EQ(screen_.cursor_y(), emu_.y);
    EXPECT_TRUE(emu_.cursor_visible);
  }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::optional<AnsiTerminal> term_;
  Screen screen_;
  Emulator emu_;
};

TEST_F(AnsiTerminalTest, FirstFrameDrawsEveryCellWithItsGlyphAndColours) {
  screen_.textcolor(11);
  screen_.write("\xFE Tavrin");
  screen_.gotoxy(1, 5);
  screen_.textcolor(9);
  screen_.write("\xCD\xCD\xCD");
  screen_.gotoxy(1, 25);
  screen_.textcolor(6 + 16);
  screen_.textbackground(1);
  // Bytes that are control codes to a terminal are glyphs on a PC screen.
  screen_.write(std::string("\x1b\x9b\x00\x7f", 4));
  screen_.gotoxy(40, 12);

  const std::string sent = show();
  EXPECT_EQ(0u, sent.find("\x1b[?25l")) << "cursor hidden while drawing";
  EXPECT_NE(std::string::npos, sent.find("\x1b[2J")) << "old terminal content cleared";
  EXPECT_EQ(80 * 25, emu_.glyphs_written);
  expect_emulator_shows_model();
  EXPECT_EQ("■", emu_.at(1, 1).glyph);
  EXPECT_EQ("0;1;36;40", emu_.at(1, 1).sgr);  // light cyan: bold cyan
  EXPECT_EQ("═", emu_.at(1, 5).glyph);
  EXPECT_EQ("0;1;34;40", emu_.at(1, 5).sgr);  // light blue
  EXPECT_EQ("←", emu_.at(1, 25).glyph);
  EXPECT_EQ("¢", emu_.at(2, 25).glyph);
  EXPECT_EQ(" ", emu_.at(3, 25).glyph);
  EXPECT_EQ("⌂", emu_.at(4, 25).glyph);
  EXPECT_EQ("0;5;33;44", emu_.at(1, 25).sgr);  // blinking brown (ANSI yellow) on blue
}

TEST_F(AnsiTerminalTest, MapsThePcColoursToAnsi) {
  const struct {
    int fg, bg;
    bool blink;
    std::string sgr;
  } kCases[] = {
      {7, 0, false, "0;37;40"},    {0, 7, false, "0;30;47"},    {1, 0, false, "0;34;40"},
      {4, 2, false, "0;31;42"},    {3, 5, false, "0;36;45"},    {6, 0, false, "0;33;40"},
      {8, 0, false, "0;1;30;40"},  {14, 4, false, "0;1;33;41"}, {12, 0, true, "0;1;5;31;40"},
      {15, 6, false, "0;1;37;43"},
  };
  for (const auto& c : kCases) {
    screen_.textcolor(c.fg + (c.blink ? 16 : 0));
    screen_.textbackground(c.bg);
    screen_.write("#");
  }
  show();
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kCases[i].sgr, emu_.at(static_cast<int>(i) + 1, 1).sgr);
  }
}

TEST_F(AnsiTerminalTest, LaterFramesSendOnlyTheChangedCells) {
  screen_.write("Hello");
  show();
  EXPECT_EQ("", show()) << "nothing changed, nothing sent";

  emu_.glyphs_written = 0;
  screen_.gotoxy(70, 20);
  screen_.textcolor(12);
  screen_.write("ab");
  screen_.gotoxy(1, 1);
  screen_.write("J");
  const std::string sent = show();
  EXPECT_EQ(3, emu_.glyphs_written);
  EXPECT_LT(sent.size(), 60u);
  expect_emulator_shows_model();

  // A cursor move alone is just a CUP.
  screen_.gotoxy(5, 5);
  EXPECT_EQ("\x1b[5;5H", show());
}

TEST_F(AnsiTerminalTest, BellRingsOncePerFrameWithNewBells) {
  show();
  screen_.write("\a");
  show();
  EXPECT_EQ(1, emu_.bells);
  screen_.write("x");
  show();
  EXPECT_EQ(1, emu_.bells);
}

TEST_F(AnsiTerminalTest, ReadsKeysFromAPipeUntilItEnds) {
  type("a\x1b[A\xC3\x9F\xE2\x82\xAC\x03\r\n\x1b[200~\x7f\x1b");
  end_input();
  const std::optional<Key> kExpected[] = {
      Key::character('a'), Key::kUp,     Key::character(0xE1), Key::foreign(U'\u20AC'),
      Key::character(3),   Key::kEnter,  Key::kEnter,          Key::kBackspace,
      Key::kEscape,        std::nullopt, std::nullopt,
  };
  for (const auto& expected : kExpected) EXPECT_EQ(expected, term_->read_key());
}

TEST_F(AnsiTerminalTest, LeavesInputAfterTheLastKeyUnread) {
  type("ab");
  EXPECT_EQ(Key::character('a'), term_->read_key());
  char rest[4];
  ASSERT_EQ(1, ::read(in_[0], rest, sizeof rest));
  EXPECT_EQ('b', rest[0]);
}

TEST_F(AnsiTerminalTest, LoneEscapeFollowedBySilenceIsEscape) {
  type("\x1b");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Key::kEscape, term_->read_key());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  // The bytes of a sequence are read one at a time; those already there are no silence.
  type("\x1b[15~");
  EXPECT_EQ(Key::kF5, term_->read_key());
}

TEST_F(AnsiTerminalTest, TerminationSignalEndsTheNextWait) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    term_.reset();
    term_.emplace(in_[0], out_[1]);
    // Sent while the program waits for a key that never comes.
    std::thread sender([signal] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      ::kill(::getpid(), signal);
    });
    try {
      term_->read_key();
      ADD_FAILURE() << "read_key returned";
    } catch (const Terminated& t) {
      EXPECT_EQ(signal, t.signal);
    }
    sender.join();
    EXPECT_THROW(term_->delay(10, Wake::kOnKey), Terminated);
  }
}

TEST_F(AnsiTerminalTest, SignalKeysAndBrokenPipesDoNotEndTheProgram) {
  ::raise(SIGINT);
  ::raise(SIGQUIT);
  ::raise(SIGTSTP);
  ::raise(SIGPIPE);
  term_->delay(1, Wake::kOnKey);
  SUCCEED();
}

TEST_F(AnsiTerminalTest, ResizeDrawsTheWholeScreenAgainDuringADelay) {
  screen_.write("resize me");
  show();
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(::getpid(), SIGWINCH);
  });
  term_->delay(100, Wake::kOnKey);
  sender.join();
  // The redraw alone must rebuild the screen on a terminal that lost its content.
  emu_ = Emulator{};
  emu_.feed(drain(out_[0]));
  EXPECT_EQ(80 * 25, emu_.glyphs_written);
  expect_emulator_shows_model();
}

TEST_F(AnsiTerminalTest, DelaySleepsAboutAsLongAsAsked) {
  for (const Wake wake : {Wake::kNever, Wake::kOnKey}) {
    const auto start = std::chrono::steady_clock::now();
    term_->delay(30, wake);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  }
}

// The milliseconds a pause of 5 s lasted, rounded down.
long long pause_of_5s(AnsiTerminal& term, Wake wake) {
  const auto start = std::chrono::steady_clock::now();
  term.delay(5000, wake);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// A key typed ahead, or typed during the pause, ends it; the key itself is read afterwards, as if
// typed at the prompt that follows.
TEST_F(AnsiTerminalTest, WaitingKeyEndsAPause) {
  type("x");
  EXPECT_LT(pause_of_5s(*term_, Wake::kOnKey), 2500);
  EXPECT_LT(pause_of_5s(*term_, Wake::kOnKey), 2500);  // still waiting: the next pause ends too
  EXPECT_EQ(Key::character('x'), term_->read_key());

  std::thread typist([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    type("\x1b[A");
  });
  EXPECT_LT(pause_of_5s(*term_, Wake::kOnKey), 2500);
  typist.join();
  EXPECT_EQ(Key::kUp, term_->read_key());

  // The pause only looks: a key that no prompt reads stays for whoever reads the input next.
  type("z");
  EXPECT_LT(pause_of_5s(*term_, Wake::kOnKey), 2500);
  char rest[4];
  ASSERT_EQ(1, ::read(in_[0], rest, sizeof rest));
  EXPECT_EQ('z', rest[0]);
}

// A wait that must last takes no notice of keys; nor does a pause of a keyboard that has ended.
TEST_F(AnsiTerminalTest, WaitsThatAKeyDoesNotEnd) {
  type("y");
  auto start = std::chrono::steady_clock::now();
  term_->delay(60, Wake::kNever);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  EXPECT_EQ(Key::character('y'), term_->read_key());

  end_input();
  start = std::chrono::steady_clock::now();
  term_->delay(60, Wake::kOnKey);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  EXPECT_EQ(std::nullopt, term_->read_key());
}

TEST_F(AnsiTerminalTest, RestoreLeavesTheScreenAndStartsAFreshLine) {
  screen_.gotoxy(10, 7);
  show();
  term_->restore();
  const std::string sent = drain(out_[0]);
  EXPECT_EQ("\x1b[0m\x1b[7;10H\x1b[?25h\r\n", sent);
  term_->restore();
  EXPECT_EQ("", drain(out_[0]));
}

TEST_F(AnsiTerminalTest, ScreenWriteFailureEndsTheRunByTheFileErrorRule) {
  ::close(out_[0]);
  out_[0] = -1;
  try {
    term_->present(screen_);
    ADD_FAILURE() << "present returned";
  } catch (const fs::RuntimeError& e) {
    // The reader is gone (EPIPE): an error of the system, not a full disk.
    EXPECT_EQ(100, e.number);
    EXPECT_EQ(EPIPE, e.errno_value);
  }
}

// The real thing: a pseudo terminal, as a terminal emulator gives one.
class AnsiTerminalOnPtyTest : public testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(0, ::grantpt(master_));
    ASSERT_EQ(0, ::unlockpt(master_));
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  termios modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(AnsiTerminalOnPtyTest, RawWhileRunningAndNormalAfterwards) {
  const termios before = modes();
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    AnsiTerminal term(slave_, slave_);
    const termios raw = modes();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL));
    // Ctrl-C, Ctrl-Z and Enter arrive as bytes instead of signals and line editing.
    ASSERT_EQ(3, ::write(master_, "\x03\x1a\r", 3));
    EXPECT_EQ(Key::character(3), term.read_key());
    EXPECT_EQ(Key::character(0x1A), term.read_key());
    EXPECT_EQ(Key::kEnter, term.read_key());
    term.restore();
    const termios after = modes();
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
  }
  EXPECT_EQ(before.c_lflag, modes().c_lflag);
}

// The size is the pty's own, read anew each time; a pty nobody sized (0 x 0) and a pipe tell none.
TEST_F(AnsiTerminalOnPtyTest, ReportsTheTerminalsSize) {
  AnsiTerminal term(slave_, slave_);
  winsize ws{};
  ASSERT_EQ(0, ::ioctl(master_, TIOCSWINSZ, &ws));
  EXPECT_EQ(std::nullopt, term.size());
  ws.ws_col = 60;
  ws.ws_row = 20;
  ASSERT_EQ(0, ::ioctl(master_, TIOCSWINSZ, &ws));
  ASSERT_TRUE(term.size().has_value());
  EXPECT_EQ(60, term.size()->columns);
  EXPECT_EQ(20, term.size()->rows);

  int pipe_fds[2];
  ASSERT_EQ(0, ::pipe(pipe_fds));
  {
    AnsiTerminal on_pipe(slave_, pipe_fds[1]);
    EXPECT_EQ(std::nullopt, on_pipe.size());
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// A terminal in raw mode tells a key typed ahead as a pipe does.
TEST_F(AnsiTerminalOnPtyTest, KeyTypedAheadEndsAPause) {
  AnsiTerminal term(slave_, slave_);
  ASSERT_EQ(1, ::write(master_, "q", 1));
  const auto start = std::chrono::steady_clock::now();
  term.delay(5000, Wake::kOnKey);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(Key::character('q'), term.read_key());
}

TEST_F(AnsiTerminalOnPtyTest, HungUpTerminalIsNoError) {
  AnsiTerminal term(slave_, slave_);
  ::close(master_);
  master_ = -1;
  Screen screen;
  screen.write("gone");
  EXPECT_NO_THROW(term.present(screen));
  EXPECT_EQ(std::nullopt, term.read_key());
  EXPECT_NO_THROW(term.restore());
}

}  // namespace
}  // namespace base::term
