#include "shell/write_guard.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/site.h"
#include "base/fs/trust.h"
#include "config/origin.h"
#include "config/settings.h"

namespace shell {

void check_writes_for_configuration(const config::Settings& settings,
                                    const std::string& config_file,
                                    const std::vector<std::string>& paths) {
  if (!settings.origin.known) return;
  for (const std::string& path : paths) {
    // A file whose folder is missing (another areas.toml still to be made) is no file this run
    // could write through; the lock checks again whatever it writes.
    std::optional<base::fs::Site> found;
    try {
      found.emplace(base::fs::find_site(path));
    } catch (const base::fs::RuntimeError& e) {
      if (e.errno_value == ENOENT || e.errno_value == ENOTDIR) continue;
      throw;
    }
    const base::fs::Site& site = *found;
    const struct stat& target = site.existed() ? site.status() : site.directory_status();
    const base::fs::AccessAcl acl = site.existed()
                                        ? base::fs::access_acl_at(site.directory(), site.leaf())
                                        : base::fs::AccessAcl{};
    if (const std::optional<std::string> reason =
            config::beyond_origin(settings.origin, config_file, target, acl, ::geteuid())) {
      base::fs::fail_file(5, base::fs::FileOp::kOpenAppend, path, *reason);
    }
  }
}

void check_writes_for_configuration(const config::Settings& settings,
                                    const std::string& config_file,
                                    const base::fs::FileLock& lock) {
  for (const auto& file : lock.files()) {
    // A file still to be made is one its directory lets be made.
    const struct stat& target = file->exists() ? file->status : file->site.directory_status();
    const base::fs::AccessAcl acl =
        file->exists() ? base::fs::access_acl_of(file->fd.get()) : base::fs::AccessAcl{};
    if (const std::optional<std::string> reason =
            config::beyond_origin(settings.origin, config_file, target, acl, ::geteuid())) {
      base::fs::fail_file(5, base::fs::FileOp::kOpenAppend, file->site.named(), *reason);
    }
  }
}

}  // namespace shell
