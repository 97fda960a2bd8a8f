#ifndef AREAS_MODEL_NEW_AREA_H_
#define AREAS_MODEL_NEW_AREA_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace config {
struct Settings;
}

namespace areas::model {

/// The file area being made: the answers of the form, every field at most 126 characters as
/// typed (the editor fills it; the writers write it out). The texts (division, ACS, name,
/// description) are code page 437, as shown to callers; the paths (download, file list, upload)
/// are names on disk, the file system's bytes (UTF-8 on Linux), written into the block unchanged.
///
/// A row of /import may give more than the form asks: what an area of a BBS has besides, so that
/// an area moved from one BBS to another keeps it. The form leaves these empty.
struct NewArea {
  std::string division;
  std::string acs;
  std::string name;
  std::string desc;
  std::string download;
  std::string filelist;
  std::string upload;
  std::string types;      ///< the area types, blanks between them ("CD Slow")
  std::string barricade;  ///< what follows Barricade in a control file: "<menu> <file>"
  std::string menu;       ///< what follows MenuName: "<menu> <name>"
  std::string overrides;  ///< what follows each Override, a ";" between two (control files only)
  std::string apps;       ///< what follows each App or Application, likewise
  /// The area as a BBS has it (a row of /export): nothing is filled in from the settings, and a
  /// value that is empty gets no line.
  bool as_is = false;
};

/// The values of a list such as NewArea::overrides (`separator` between two; NewArea::types: a
/// blank), each without the blanks around it, the empty ones left out.
std::vector<std::string_view> list_values(std::string_view list, char separator = ';');
/// `values` with `separator` between two.
std::string joined(const std::vector<std::string_view>& values, char separator);

/// The division answer that puts an area at the top level on purpose, outside every division:
/// Maximus writes "." for "none" as well.
inline constexpr const char* kTopLevel = ".";

/// Takes away what does not count of `area`'s answers: the blanks and tabs around its name, its
/// division and its paths, which neither Maximus's compiler nor the form's rules read as part of
/// them (and which would make Maximus NG take " /srv/files" for a path below its sys_path).
inline void trim_around(NewArea& area) {
  for (std::string* text :
       {&area.name, &area.division, &area.download, &area.upload, &area.filelist}) {
    *text = std::string(base::trim_blanks(*text));
  }
}

/// The division `area` goes into: its answer, or empty for the top level.
inline std::string division_of(const NewArea& area) {
  return area.division == kTopLevel ? std::string() : area.division;
}

/// True for a path that starts at a root: "/" or a backslash first, or a drive letter ("C:").
bool is_rooted(std::string_view path);

/// The download path as either format writes it for the form: FILEBASE_PATH directly in front of
/// a relative path where ADD_FB_PATH asks for it (the sysop ends it with its separator); a path
/// that starts at a root stays as it is, as no file base lies above it.
std::string download_path(const config::Settings& settings, std::string_view download);

}  // namespace areas::model

#endif  // AREAS_MODEL_NEW_AREA_H_
