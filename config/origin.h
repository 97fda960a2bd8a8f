#ifndef CONFIG_ORIGIN_H_
#define CONFIG_ORIGIN_H_

#include <sys/stat.h>

#include <optional>
#include <string>

#include "config/settings.h"

namespace base::fs {
struct AccessAcl;
}  // namespace base::fs

namespace config {

/// Why a run may not write the file `target` (its status and ACL; for a file still to be made,
/// its directory's) for the configuration `origin` (read from `config_file`), or std::nullopt.
/// A configuration that someone else than root and the runner could have written (its owner,
/// or its group or everyone where its mode lets them) names files for them: the run writes only
/// files that each of them could write too, so a tavr.cfg put into a shared directory cannot
/// make a run of root write anywhere its writer could not.
std::optional<std::string> beyond_origin(const ConfigOrigin& origin, const std::string& config_file,
                                         const struct stat& target, const base::fs::AccessAcl& acl,
                                         uid_t runner);

}  // namespace config

#endif  // CONFIG_ORIGIN_H_
