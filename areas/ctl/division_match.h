#ifndef AREAS_CTL_DIVISION_MATCH_H_
#define AREAS_CTL_DIVISION_MATCH_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/line_end.h"

// Which line of a control file opens a file division, as Maximus's compiler reads the line: its
// first word (after blanks and tabs) is FILEDIVISIONBEGIN in any case, and the division's name is
// the next word, however many blanks and tabs stand between them. A comment ("%FileDivisionBegin
// games") opens none. Only the first 254 characters count, as the compiler reads no more of a line
// there, and a CR at the end of a line belongs to its line end.
//
// The insertion puts a block behind the n-th line that opens a division of its name (compared
// without case): which division a typed answer means, and so which line that is, the checks decide
// (areas/ctl/area_check.h), with the whole file and its nesting in view.

namespace areas::ctl {

/// The name of the division `line` opens; std::nullopt when `line` is no division line or names
/// none.
std::optional<std::string_view> division_line_name(std::string_view line);

/// The division names of many blocks, to find quickly which of them a division line opens.
/// An empty name is the top level, which no line opens.
class DivisionIndex {
 public:
  explicit DivisionIndex(const std::vector<std::string>& divisions);
  /// The indices (ascending) of the divisions whose name is the one `line` opens; empty for any
  /// other line.
  std::vector<std::size_t> opened_by(std::string_view line) const;

 private:
  std::unordered_map<std::string, std::vector<std::size_t>> by_folded_;
};

/// In `run`, whole lines each ended by the line end of `style`: the offset behind the first line
/// for which `opens` is true; std::string_view::npos when there is none. Only a line whose first
/// word may be the keyword is handed to `opens`, each once, in file order, and the lines are not
/// looked at one by one: the keyword's first and last letters, 16 bytes apart, are looked for in
/// the whole run, and only a line with nothing but blanks in front of such a place is tested.
std::size_t find_division_line(std::string_view run, base::LineEnd style,
                               const std::function<bool(std::string_view line)>& opens);

}  // namespace areas::ctl

#endif  // AREAS_CTL_DIVISION_MATCH_H_
