#include "areas/model/new_area.h"

#include "config/settings.h"

namespace areas::model {

std::string download_path(const config::Settings& settings, std::string_view download) {
  return settings.add_fb_path ? settings.filebase_path + std::string(download)
                              : std::string(download);
}

}  // namespace areas::model
