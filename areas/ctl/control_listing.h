#ifndef AREAS_CTL_CONTROL_LISTING_H_
#define AREAS_CTL_CONTROL_LISTING_H_

#include <functional>
#include <optional>
#include <string>

#include "areas/model/listing.h"

namespace base {
class LineReader;
}  // namespace base

namespace areas::ctl {

/// The shown name when `line` is an area header line (FILEAREA or AREA at character 1 or 2,
/// any case), std::nullopt otherwise.
std::optional<std::string> area_name(const std::string& line);

/// Reads the control file `path` and hands each area header line to `on_area`, in file order,
/// with its running number (counted in 16 bits with sign, as the listing always has) and its
/// shown name. Keeps nothing: memory does not grow with the file. A file that exists but cannot
/// be read ends the run by the file-error rule.
model::Listing list_areas(
    const std::string& path,
    const std::function<void(short number, const std::string& name)>& on_area);

}  // namespace areas::ctl

#endif  // AREAS_CTL_CONTROL_LISTING_H_
