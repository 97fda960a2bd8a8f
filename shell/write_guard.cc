#include "shell/write_guard.h"

#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/place.h"
#include "base/fs/trust.h"
#include "config/origin.h"
#include "config/settings.h"
#include "shell/plain_run.h"

namespace shell {

void check_writes_for_configuration(const config::Settings& settings,
                                    const std::string& config_file,
                                    const std::vector<std::string>& paths) {
  if (!settings.origin.known) return;
  for (const std::string& path : paths) {
    const base::fs::Place place = base::fs::find_place(path);
    const struct stat& target = place.existed() ? place.status() : place.directory_status();
    const base::fs::AccessAcl acl = place.existed()
                                        ? base::fs::access_acl_at(place.directory(), place.leaf())
                                        : base::fs::AccessAcl{};
    if (const std::optional<std::string> reason = config::beyond_origin(
            settings.origin, shown_path(config_file), target, acl, ::geteuid())) {
      base::fs::fail_file(5, base::fs::FileOp::kOpenAppend, path, *reason);
    }
  }
}

void check_writes_for_configuration(const config::Settings& settings,
                                    const std::string& config_file,
                                    const base::fs::FileLock& lock) {
  for (const auto& file : lock.files()) {
    // A file still to be made is one its directory lets be made.
    const struct stat& target = file->exists() ? file->status : file->place.directory_status();
    const base::fs::AccessAcl acl =
        file->exists() ? base::fs::access_acl_of(file->fd.get()) : base::fs::AccessAcl{};
    if (const std::optional<std::string> reason = config::beyond_origin(
            settings.origin, shown_path(config_file), target, acl, ::geteuid())) {
      base::fs::fail_file(5, base::fs::FileOp::kOpenAppend, file->place.named(), *reason);
    }
  }
}

}  // namespace shell
