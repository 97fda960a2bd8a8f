#include "areas/area_format.h"

#include "areas/ctl/block_writer.h"
#include "areas/ctl/control_file.h"
#include "areas/ctl/control_format.h"
#include "areas/ng/format.h"
#include "areas/ng/tables.h"
#include "areas/ng/toml.h"

namespace areas {

std::unique_ptr<model::AreaFormat> format_for(const config::Settings& settings, int entry) {
  if (settings.syntax_of(entry) == config::Syntax::kNg) {
    // Descriptions as long as a 3.xx control file takes: a table moved between the two stays
    // valid.
    return ng::make_ng_format(settings, ng_sys_path(settings, settings.control_file(entry)),
                              ctl::kMaxBlockLine - ctl::value_column(false));
  }
  return ctl::make_control_format(settings);
}

std::string ng_sys_path(const config::Settings& settings, const std::string& path) {
  // NG_SYS_PATH is typed for this tool, so it wins over what the installation's file says.
  if (!settings.ng_sys_path.empty()) return settings.ng_sys_path;
  return ng::ng_sys_path_for(path).value_or(std::string(ng::kNgDefaultSysPath));
}

}  // namespace areas
