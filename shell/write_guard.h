#ifndef SHELL_WRITE_GUARD_H_
#define SHELL_WRITE_GUARD_H_

#include <string>
#include <vector>

namespace base::fs {
class FileLock;
}  // namespace base::fs
namespace config {
struct Settings;
}

namespace shell {

/// Ends the run with error 5, before anything is made or written, when one of `paths` may not be
/// written for the configuration `settings`, read from `config_file`: one that someone other than
/// root and the runner could have written names only files those users could write themselves
/// (config::beyond_origin). Looked at before the lock files are made beside them.
void check_writes_for_configuration(const config::Settings& settings,
                                    const std::string& config_file,
                                    const std::vector<std::string>& paths);
/// The same for the files of `lock`, as they were opened: after the lock, for what was renamed
/// in meanwhile.
void check_writes_for_configuration(const config::Settings& settings,
                                    const std::string& config_file, const base::fs::FileLock& lock);

}  // namespace shell

#endif  // SHELL_WRITE_GUARD_H_
