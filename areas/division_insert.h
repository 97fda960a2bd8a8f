#ifndef AREAS_DIVISION_INSERT_H_
#define AREAS_DIVISION_INSERT_H_

#include <string>

namespace config {
struct Program;
}

namespace areas {

/// True when `line` opens the division `division`: FILEDIVISIONBEGIN at character 1 or 2 (any
/// case), and the name text after it and one separator starts with `division` (any case).
bool opens_division(const std::string& line, const std::string& division);

/// Puts the 3.xx block of `program.new_area` directly behind the opening line of its division
/// in the control file of `selected_output` (or at the end when there is none), keeping the old
/// content in "tavr.$$$" with its two closing lines. The control file is replaced whole, never
/// left half-written.
void insert_area_in_division(config::Program& program);

}  // namespace areas

#endif  // AREAS_DIVISION_INSERT_H_
