#ifndef AREAS_DIVISION_INSERT_H_
#define AREAS_DIVISION_INSERT_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace config {
struct Program;
}

namespace areas {

/// The name text of a division line: what follows FILEDIVISIONBEGIN (any case, at character 1 or
/// 2) and the one character after it; std::nullopt when `line` is no division line.
std::optional<std::string_view> division_name_text(std::string_view line);

/// True when `line` opens the division `division`: a division line whose name text starts with
/// `division` (any case).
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
