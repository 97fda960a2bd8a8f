#ifndef AREAS_DIVISION_INSERT_H_
#define AREAS_DIVISION_INSERT_H_

#include <functional>
#include <string>
#include <string_view>

namespace config {
struct Program;
}

namespace areas {

/// True when `line` opens the division `division`: FILEDIVISIONBEGIN at character 1 or 2 (any
/// case), and the name text after it and one separator starts with `division` (any case).
bool opens_division(std::string_view line, std::string_view division);

/// Puts the 3.xx block of `program.new_area` directly behind the opening line of its division
/// in the control file of `selected_output` (or at the end when there is none), keeping the old
/// content in "tavr.$$$" with its two closing lines. The new content is built beside the control
/// file and renamed over it, so the control file always holds its whole old or whole new content.
/// Both files are closed on return and `insertion_files_open` stays false. Failures end the
/// program by the file-error rule. `before_replace`, when given, runs once the backup and the new
/// content are on disk, just before the new content takes the control file's place (a seam for
/// injecting failures).
void insert_area_in_division(config::Program& program,
                             const std::function<void()>& before_replace = {});

}  // namespace areas

#endif  // AREAS_DIVISION_INSERT_H_
