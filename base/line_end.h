#ifndef BASE_LINE_END_H_
#define BASE_LINE_END_H_

#include <cstddef>
#include <string>
#include <string_view>

// Line ends as the system keeps them. Linux keeps its text files with LF alone, and Maximus for
// Linux reads a CR before the LF as part of the line. The file's last line end decides its style:
// a file whose last line end is a CR (CR LF, or a lone CR) is a CR LF file: it is read with CR as
// its line end, and lines written to it end with CR LF, as DOS and OS/2 wrote them. Every other
// file (the last line ended by LF alone, no line end at all, an empty file) and every file Tavrin
// creates unless told otherwise uses LF. A 0x1A among the last 128 bytes ends the file for this as
// it does for appending; the line end looked for is the last one before it. Reading and appending
// decide it alike, from the file's tail alone, so that neither has to look at a whole file.

namespace base {

/// The byte that ends a text file where it stands (DOS's end-of-file mark).
inline constexpr char kEndOfFileMark = 0x1A;

enum class LineEnd { kCrLf, kLf };

/// The bytes that end a line in `style`.
std::string_view line_end_bytes(LineEnd style);

/// The line-end style of the open descriptor `fd` (see above): it reads the file's tail, back to
/// its last line end, and no further.
LineEnd detect_line_end(int fd);

/// True when the regular file `path` is a CR LF file by its own style (above); false for any
/// other file, and for one that is missing or that open_to_read (base/fs/site.h) refuses. Never
/// fails.
bool is_crlf_file(const std::string& path);

/// The style of the first line end of the open descriptor `fd`: CR LF when the first CR or LF
/// before any 0x1A is a CR, LF otherwise. Reads from the start up to that byte.
LineEnd first_line_end(int fd);

/// The offset of the first CR in `bytes` that no LF follows within them (a CR at their very end
/// counts), or bytes.size() when there is none: where a CR LF file stops reading back unchanged.
std::size_t find_lone_cr(std::string_view bytes);

}  // namespace base

#endif  // BASE_LINE_END_H_
