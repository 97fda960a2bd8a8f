#include "shell/lock_wait.h"

#include <array>
#include <string>

#include "base/term/console.h"
#include "base/term/screen.h"
#include "base/text.h"
#include "shell/screen_layout.h"

namespace shell {

namespace {

// What the waiting text changes on the screen, to be put back afterwards: the status row, the
// window, the cursor and the colours.
struct SavedScreen {
  std::array<base::term::Cell, base::term::Screen::kColumns> status_row{};
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int cursor_x = 0, cursor_y = 0;
  int colour = 0, background = 0;
};

SavedScreen save(const base::term::Screen& screen) {
  SavedScreen saved;
  for (int x = 1; x <= base::term::Screen::kColumns; ++x)
    saved.status_row[static_cast<std::size_t>(x - 1)] = screen.cell(x, kStatusRow);
  saved.x1 = screen.window_x1();
  saved.y1 = screen.window_y1();
  saved.x2 = screen.window_x2();
  saved.y2 = screen.window_y2();
  saved.cursor_x = screen.where_x();
  saved.cursor_y = screen.where_y();
  saved.colour = screen.text_color();
  saved.background = screen.background();
  return saved;
}

void restore(base::term::Console& con, const SavedScreen& saved) {
  con.gotoxy(1, kStatusRow);
  for (const base::term::Cell& cell : saved.status_row) con.put(cell);
  con.window(saved.x1, saved.y1, saved.x2, saved.y2);
  con.gotoxy(saved.cursor_x, saved.cursor_y);
  con.textcolor(saved.colour);
  con.textbackground(saved.background);
}

}  // namespace

std::optional<base::fs::FileLock> poll_for_lock(
    const TryLock& try_lock, const std::function<void(const std::string& busy)>& waiting,
    const std::function<void(int ms)>& pause, std::string& busy) {
  std::optional<base::fs::FileLock> lock = try_lock(busy);
  if (lock) return lock;
  waiting(busy);
  for (int waited = 0; waited < kLockWaitMs && !lock; waited += kLockPollMs) {
    pause(kLockPollMs);
    lock = try_lock(busy);
  }
  return lock;
}

std::optional<base::fs::FileLock> wait_for_lock(base::term::Console& con, const TryLock& try_lock,
                                                std::string& busy) {
  // While another run writes the same file, the status line says so, in the whole screen's
  // window; everything it changed is put back afterwards.
  std::optional<SavedScreen> saved;
  std::optional<base::fs::FileLock> lock = poll_for_lock(
      try_lock,
      [&](const std::string& file) {
        saved = save(con.screen());
        to_window(con, kWholeScreen);
        con.gotoxy(1, kStatusRow);
        con.textcolor(kLightRed);
        // On the status row alone: a long name is cut rather than wrapped onto the frame below,
        // measured as the console shows it (control characters escaped).
        const std::string text = "\xFE " + base::escape_controls(file, base::TextCode::kCp437) +
                                 " is locked by another process - please wait ...";
        con.write(base::pad(text.substr(0, 79), 62));
      },
      [&](int ms) { con.wait(ms); }, busy);
  if (saved) restore(con, *saved);
  return lock;
}

}  // namespace shell
