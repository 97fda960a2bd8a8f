#ifndef AREAS_DIVISION_MATCH_H_
#define AREAS_DIVISION_MATCH_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/line_end.h"

// Which line of a control file opens a file division, as the insertion has always found it: a
// line with FILEDIVISIONBEGIN (any case) at its first character, or at its second (a line indented
// by one character, whatever that is), opens the division whose typed name is a prefix of the
// line's name text (compared without case); the first 255 characters of a line count.

namespace areas {

/// The name text of a division line: what follows FILEDIVISIONBEGIN (any case, at character 1 or
/// 2) and the one character after it; std::nullopt when `line` is no division line.
std::optional<std::string_view> division_name_text(std::string_view line);

/// The typed divisions of many new areas, to find quickly which of them a division line opens:
/// every prefix of the line's name text is looked up once, however many divisions there are. An
/// empty division is the top level, which no line opens.
class DivisionIndex {
 public:
  explicit DivisionIndex(const std::vector<std::string>& divisions);
  /// The indices (ascending) of the divisions that `line` opens (its first 255 characters are
  /// looked at, the part a line string has always held); empty for any other line.
  std::vector<std::size_t> opened_by(std::string_view line) const;

 private:
  std::unordered_map<std::string, std::vector<std::size_t>> by_folded_;
  std::size_t longest_ = 0;
};

/// In `run`, whole lines each ended by the line end of `style`: the offset behind the first line
/// for which `opens` is true; std::string_view::npos when there is none. Only a line with the
/// keyword at its first or second character is handed to `opens`, and the lines are not looked at
/// one by one: the keyword's first and last letters, 16 bytes apart, are looked for in the whole
/// run, and only a line where they stand at such a place is tested.
std::size_t find_division_line(std::string_view run, base::LineEnd style,
                               const std::function<bool(std::string_view line)>& opens);

}  // namespace areas

#endif  // AREAS_DIVISION_MATCH_H_
