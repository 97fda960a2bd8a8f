#ifndef AREAS_AREA_FORMAT_H_
#define AREAS_AREA_FORMAT_H_

#include <memory>
#include <string>

#include "areas/model/area_format.h"
#include "config/settings.h"

// Which reader, checks and writer an output file calls for, decided in one place from the
// configuration and the entry: the editor, /import, the listings and /scan all ask format_for.
// This is the one place that knows both formats (areas/ctl/, areas/ng/).

namespace areas {

/// The format of the file of entry `entry` (1 to 10) of `settings`, which must outlive it. The
/// configuration's version decides for a control file; a name ending in ".toml" or VERSION NG
/// makes it an areas.toml. Settings without a version (refused by their reader) get a control
/// file of 3.xx, read as found.
std::unique_ptr<model::AreaFormat> format_for(const config::Settings& settings, int entry);

/// The sys_path of the NG installation whose areas.toml is `path`: NG_SYS_PATH of `settings`
/// where it names one, else sys_path from ../../maximus.toml beside the file, else "/var/max".
std::string ng_sys_path(const config::Settings& settings, const std::string& path);

}  // namespace areas

#endif  // AREAS_AREA_FORMAT_H_
