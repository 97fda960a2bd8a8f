#ifndef SHELL_LISTING_SCREEN_H_
#define SHELL_LISTING_SCREEN_H_

#include <string>

namespace areas::model {
class AreaFormat;
}  // namespace areas::model
namespace base::term {
class Console;
}  // namespace base::term

namespace shell {

/// Shows the areas of the control file `path` one by one at column 1 of `row`, in the colour the
/// caller set ("■ 1. FileArea : <name>"), 50 ms each, or faster where that would take more than
/// 2 s in all; the last one stays on the row. Returns false when there was no area (after
/// its message in light green and a pause of 500 ms). A missing file shows ERROR[11] and ends the
/// program with exit code 66, standard error naming the path tried.
bool show_area_listing(base::term::Console& con, const std::string& path, int row);
/// The same for a file of the format `format` (a control file or an areas.toml, whose areas are
/// listed by their full names in the BBS's order).
bool show_area_listing(base::term::Console& con, const std::string& path, int row,
                       const areas::model::AreaFormat& format);

}  // namespace shell

#endif  // SHELL_LISTING_SCREEN_H_
