#include "shell/listing_screen.h"

#include <sys/stat.h>

#include <cerrno>

#include "areas/area_format.h"
#include "areas/control_listing.h"
#include "base/console.h"
#include "base/file_error.h"
#include "base/text.h"
#include "shell/program_end.h"
#include "shell/screen_layout.h"

namespace shell {

namespace {

// The row names no file: the cause line on standard error names the one that was tried, and what
// stands there instead of a file.
base::RuntimeError why_missing(const std::string& path) {
  base::RuntimeError missing;
  missing.op = base::FileOp::kOpenRead;
  missing.path = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    missing.errno_value = errno;
  } else {
    missing.reason = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
  }
  return missing;
}

bool show_listing(base::Console& con, const std::string& path, int row,
                  const areas::AreaFormat* format) {
  // Every text of the listing starts at column 1 of the listing row of the whole screen.
  const auto to_row = [&] {
    to_window(con, kWholeScreen);
    con.gotoxy(1, row);
  };
  const auto on_area = [&](short number, const std::string& name) {
    // The 39 blanks wipe what a longer name shown before leaves on the row.
    std::string text = base::join("\xFE ", std::to_string(number));
    text = base::join(text, ". FileArea : ");
    text = base::join(text, base::escape_controls(name, base::TextCode::kCp437));
    text = base::join(text, std::string(39, ' '));
    to_row();
    con.write(text);
    con.delay(kAreaPauseMs);
  };
  const areas::Listing listing =
      format != nullptr ? format->list_areas(path, on_area) : areas::list_areas(path, on_area);
  switch (listing) {
    case areas::Listing::kListed:
      return true;
    case areas::Listing::kNoArea:
      con.textcolor(kLightGreen);
      to_row();
      con.write("error while reading filearea.ctl !" + std::string(31, ' '));
      con.delay(kNoAreaPauseMs);
      return false;
    case areas::Listing::kMissing:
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

bool show_area_listing(base::Console& con, const std::string& path, int row) {
  return show_listing(con, path, row, nullptr);
}

bool show_area_listing(base::Console& con, const std::string& path, int row,
                       const areas::AreaFormat& format) {
  return show_listing(con, path, row, &format);
}

}  // namespace shell
