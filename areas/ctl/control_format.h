#ifndef AREAS_CTL_CONTROL_FORMAT_H_
#define AREAS_CTL_CONTROL_FORMAT_H_

#include <memory>

namespace config {
struct Settings;
}
namespace areas::model {
class AreaFormat;
}  // namespace areas::model

namespace areas::ctl {

/// The format of a Maximus 2.xx or 3.xx control file (areas/model/area_format.h), as the version
/// and division support of `settings` (which must outlive it) ask for.
std::unique_ptr<model::AreaFormat> make_control_format(const config::Settings& settings);

}  // namespace areas::ctl

#endif  // AREAS_CTL_CONTROL_FORMAT_H_
