#ifndef AREAS_CONTROL_LISTING_H_
#define AREAS_CONTROL_LISTING_H_

#include <optional>
#include <string>

namespace base {
class TextFile;
}
namespace config {
struct Program;
}

namespace areas {

/// Reads lines until one is not a "%" comment, the end of the file is reached, or 51 lines have
/// been read in this call; returns the last line read.
std::string read_ctl_line(base::TextFile& file);

/// The shown name when `line` is an area header line (FILEAREA or AREA at character 1 or 2,
/// any case), std::nullopt otherwise.
std::optional<std::string> area_name(const std::string& line);

/// Shows the areas of the first control file one by one on the listing row (16 in the editor,
/// 7 in the check run). A missing file ends the program with exit code 0 after its message.
/// Returns false when no area was found (after its message), true otherwise.
bool list_areas(config::Program& program);

}  // namespace areas

#endif  // AREAS_CONTROL_LISTING_H_
