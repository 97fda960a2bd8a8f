#include "shell/listing_screen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <utility>

#include "areas/ctl/control_listing.h"
#include "areas/model/area_format.h"
#include "base/error_report.h"
#include "base/fs/file_error.h"
#include "base/term/console.h"
#include "base/text.h"
#include "shell/program_end.h"
#include "shell/screen_layout.h"

namespace shell {

namespace {

// The row names no file: the cause line on standard error names the one that was tried, and what
// stands there instead of a file.
base::fs::RuntimeError why_missing(const std::string& path) {
  base::fs::RuntimeError missing;
  missing.op = base::fs::FileOp::kOpenRead;
  missing.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    missing.errno_value = errno;
  } else {
    missing.reason = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
  }
  return missing;
}

// How the listing paces `count` areas: every `every`-th area is shown (and the last), each for
// `pause_ms`. An area stands for 50 ms while the whole listing fits its budget of 2 s; with more
// areas each stands for the budget shared out (rounded down), and where that would be less than a
// millisecond only every n-th area is drawn, so that a large BBS starts as fast as a small one.
struct Pace {
  long every;
  int pause_ms;
};

Pace pace_for(long count) {
  const long every = std::max(1L, (count + kListingBudgetMs - 1) / kListingBudgetMs);
  const long shown = std::max(1L, (count + every - 1) / every);
  return {every, static_cast<int>(std::min<long>(kAreaPauseMs, kListingBudgetMs / shown))};
}

bool show_listing(base::term::Console& con, const std::string& path, int row,
                  const areas::model::AreaFormat* format) {
  // Every text of the listing starts at column 1 of the listing row of the whole screen.
  const auto to_row = [&] {
    to_window(con, kWholeScreen);
    con.gotoxy(1, row);
  };
  const auto list = [&](const std::function<void(short, const std::string&)>& on_area) {
    return format != nullptr ? format->list_areas(path, on_area)
                             : areas::ctl::list_areas(path, on_area);
  };
  // The areas are counted first, so that the pace is known before the first one is shown; the
  // file is read twice rather than held, as the listing keeps no area.
  long count = 0;
  areas::model::Listing listing = list([&](short, const std::string&) { ++count; });
  if (listing == areas::model::Listing::kListed) {
    const Pace pace = pace_for(count);
    const auto show = [&](short number, const std::string& name) {
      // The 39 blanks wipe what a longer name shown before leaves on the row; the name is escaped
      // as the console shows it, so that the cut at 255 characters is of what shows.
      std::string text = base::join("\xFE ", std::to_string(number));
      text = base::join(text, ". FileArea : ");
      text = base::join(text, base::escape_controls(name, base::TextCode::kCp437));
      text = base::join(text, std::string(39, ' '));
      to_row();
      con.write(text);
      con.delay(pace.pause_ms);
    };
    long seen = 0;
    std::optional<std::pair<short, std::string>> passed;  // the latest area not drawn yet
    listing = list([&](short number, const std::string& name) {
      if (++seen % pace.every == 0) {
        show(number, name);
        passed.reset();
      } else {
        passed.emplace(number, name);
      }
    });
    // The last area is the one left on the row, also where its turn was passed over.
    if (listing == areas::model::Listing::kListed && passed) show(passed->first, passed->second);
  }
  switch (listing) {
    case areas::model::Listing::kListed:
      return true;
    case areas::model::Listing::kNoArea:
      con.textcolor(kLightGreen);
      to_row();
      con.write("error while reading filearea.ctl !" + std::string(31, ' '));
      con.delay(kNoAreaPauseMs);
      return false;
    case areas::model::Listing::kMissing:
      break;
  }
  con.textcolor(kLightRed);
  to_row();
  con.write("\xFE ERROR[11]: reading filearea.ctl failed! - Please check your config!");
  con.textcolor(kLightGrey);
  con.gotoxy(1, kFarewellRow);
  con.write_line();
  end_program(kExitNoInput, base::cause_line(why_missing(path)));
}

}  // namespace

bool show_area_listing(base::term::Console& con, const std::string& path, int row) {
  return show_listing(con, path, row, nullptr);
}

bool show_area_listing(base::term::Console& con, const std::string& path, int row,
                       const areas::model::AreaFormat& format) {
  return show_listing(con, path, row, &format);
}

}  // namespace shell
