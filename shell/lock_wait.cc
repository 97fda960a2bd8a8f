#include "shell/lock_wait.h"

#include <array>
#include <string>

#include "base/console.h"
#include "base/screen.h"
#include "base/text.h"
#include "shell/screen_layout.h"

namespace shell {

namespace {

// The status row as it stands, to be put back after the waiting text.
struct SavedRow {
  std::array<base::Cell, base::Screen::kColumns> cells;
};

SavedRow save_status_row(const base::Screen& screen) {
  SavedRow saved{};
  for (int x = 1; x <= base::Screen::kColumns; ++x) saved.cells[static_cast<std::size_t>(x - 1)] = screen.cell(x, kStatusRow);
  return saved;
}

}  // namespace

std::optional<base::FileLock> wait_for_lock(base::Console& con,
                                            const std::function<std::optional<base::FileLock>()>& try_lock) {
  if (std::optional<base::FileLock> lock = try_lock()) return lock;

  // Another run writes the same file: say so on the status line, in the whole screen's window,
  // and put back afterwards everything that changed (window, cursor, colours, the row).
  const base::Screen& screen = con.screen();
  const SavedRow saved = save_status_row(screen);
  const int x1 = screen.window_x1(), y1 = screen.window_y1(), x2 = screen.window_x2(), y2 = screen.window_y2();
  const int cursor_x = screen.where_x(), cursor_y = screen.where_y();
  const int colour = screen.text_color();
  const int background = screen.background();
  con.window(kWholeScreen.x1, kWholeScreen.y1, kWholeScreen.x2, kWholeScreen.y2);
  con.gotoxy(1, kStatusRow);
  con.textcolor(kLightRed);
  con.write(base::pad("\xFE Another Tavrin run is writing this file - please wait ...", 62));

  std::optional<base::FileLock> lock;
  for (int waited = 0; waited < kLockWaitMs && !lock; waited += kLockPollMs) {
    con.delay(kLockPollMs);
    lock = try_lock();
  }

  con.gotoxy(1, kStatusRow);
  for (const base::Cell& cell : saved.cells) {
    con.textcolor(cell.fg + (cell.blink ? 16 : 0));
    con.textbackground(cell.bg);
    con.write(std::string(1, static_cast<char>(cell.ch)));
  }
  con.window(x1, y1, x2, y2);
  con.gotoxy(cursor_x, cursor_y);
  con.textcolor(colour);
  con.textbackground(background);
  return lock;
}

}  // namespace shell
