#ifndef AREAS_MODEL_NEW_AREA_H_
#define AREAS_MODEL_NEW_AREA_H_

#include <string>
#include <string_view>

#include "base/text.h"

namespace config {
struct Settings;
}

namespace areas::model {

/// The file area being made: the answers of the form, every field at most 126 characters as
/// typed (the editor fills it; the writers write it out). The texts (division, ACS, name,
/// description) are code page 437, as shown to callers; the paths (download, file list, upload)
/// are names on disk, the file system's bytes (UTF-8 on Linux), written into the block unchanged.
struct NewArea {
  std::string division;
  std::string acs;
  std::string name;
  std::string desc;
  std::string download;
  std::string filelist;
  std::string upload;
};

/// The division answer that puts an area at the top level on purpose, outside every division:
/// Maximus writes "." for "none" as well.
inline constexpr const char* kTopLevel = ".";

/// Takes away what does not count of `area`'s answers: the blanks and tabs around its name and
/// its division, which neither Maximus's compiler nor the form's rules read as part of them.
inline void trim_around(NewArea& area) {
  area.name = std::string(base::trim_blanks(area.name));
  area.division = std::string(base::trim_blanks(area.division));
}

/// The division `area` goes into: its answer, or empty for the top level.
inline std::string division_of(const NewArea& area) {
  return area.division == kTopLevel ? std::string() : area.division;
}

/// The download path as either format writes it: FILEBASE_PATH directly in front where
/// ADD_FB_PATH asks for it (the sysop ends it with its separator).
std::string download_path(const config::Settings& settings, std::string_view download);

}  // namespace areas::model

#endif  // AREAS_MODEL_NEW_AREA_H_
