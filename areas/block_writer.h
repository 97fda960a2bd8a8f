#ifndef AREAS_BLOCK_WRITER_H_
#define AREAS_BLOCK_WRITER_H_

#include <string>
#include <vector>

namespace base {
class TextFile;
}
namespace config {
struct Program;
struct Settings;
struct NewArea;
}  // namespace config

namespace areas {

/// The lines of the Maximus 3.xx block of `area` ("FileArea " ... "End FileArea", then an empty
/// line), without line ends. Lines are never cut at 255 characters.
std::vector<std::string> filearea_block(const config::Settings& settings, const config::NewArea& area);
/// The lines of the Maximus 2.xx block ("Area " ... "End Area", then an empty line).
std::vector<std::string> area_block(const config::Settings& settings, const config::NewArea& area);

/// Appends the 3.xx block of `program.new_area` to the control file of `selected_output`
/// through `program.ctl_file`, which stays open; the block is on disk when this returns.
void append_filearea_block(config::Program& program);
/// The same with the 2.xx block.
void append_area_block(config::Program& program);

}  // namespace areas

#endif  // AREAS_BLOCK_WRITER_H_
