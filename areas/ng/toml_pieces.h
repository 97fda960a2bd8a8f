#ifndef AREAS_NG_TOML_PIECES_H_
#define AREAS_NG_TOML_PIECES_H_

#include <cstddef>
#include <functional>
#include <string_view>

#include "areas/ng/toml.h"

// toml++'s reading of an areas.toml, for areas/ng/toml.cc: a file whose tables are all [[area]]
// and [[division]] a piece at a time, any other whole (see areas/ng/toml.h).

namespace areas::ng {

/// toml++ 3.3 (Debian's) asks whether a character is whitespace in a way that reaches an
/// "unreachable" point - undefined behaviour - for many non-ASCII characters (most of U+00A1 to
/// U+0499, for one). It asks that outside strings and comments, after a backslash in a multi-line
/// basic string, and of the first character after a line-ending backslash there. Such a character
/// must never be handed to it: the offset of the first one in `text` (`in_string` tells whether
/// it is in a string), or npos. Outside strings and comments a non-ASCII character is a TOML error
/// anyway. Scanning stops at a string left open on its line: toml++ stops there too.
std::size_t ng_toml_unsafe(std::string_view text, bool& in_string);

/// About how many bytes of a table toml++ is given at a time.
inline constexpr std::size_t kNgTomlPiece = 256 * 1024;

/// The tables toml++ reads in `text` (which holds no character it cannot take), each handed to
/// `each` as it is read, or the first error toml++ finds reading the whole text. `piece` is for
/// the tests, which cut tables into many small pieces.
NgTomlReading read_toml_tables(std::string_view text, const std::function<void(NgTable&&)>& each,
                               std::size_t piece = kNgTomlPiece);

}  // namespace areas::ng

#endif  // AREAS_NG_TOML_PIECES_H_
