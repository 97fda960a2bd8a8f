#ifndef AREAS_BLOCK_WRITER_H_
#define AREAS_BLOCK_WRITER_H_

#include <string>
#include <vector>

namespace config {
struct Settings;
}

namespace areas {

struct NewArea;

/// The lines of the Maximus 3.xx block of `area` ("FileArea " ... "End FileArea", then an empty
/// line), without line ends. Lines are never cut at 255 characters.
std::vector<std::string> filearea_block(const config::Settings& settings, const NewArea& area);
/// The lines of the Maximus 2.xx block ("Area " ... "End Area", then an empty line).
std::vector<std::string> area_block(const config::Settings& settings, const NewArea& area);

/// Appends `lines` as a block at the end of the control file `path` (created when missing), in
/// the file's own line ends; the block is on disk when this returns. A file whose last line has
/// no line end gets one first. Failures end the run by the file-error rule, and a block cut short
/// by a full disk is taken back.
void append_block(const std::string& path, const std::vector<std::string>& lines);

/// Appends the 3.xx block of `area` to the control file `path`.
void append_filearea_block(const config::Settings& settings, const NewArea& area, const std::string& path);
/// Appends the 2.xx block of `area` to the control file `path`.
void append_area_block(const config::Settings& settings, const NewArea& area, const std::string& path);

}  // namespace areas

#endif  // AREAS_BLOCK_WRITER_H_
