#ifndef AREAS_MODEL_BACKUP_H_
#define AREAS_MODEL_BACKUP_H_

#include <string>

#include "base/fs/site.h"

namespace base::fs {
class Disk;
struct LockedFile;
}  // namespace base::fs

// The backup a format keeps of the file it rebuilds or replaces: the old content, under a name of
// its own in the current directory.

namespace areas::model {

/// The backup of the control file or areas.toml as it was before the last change that rebuilt
/// it, in the current directory.
inline constexpr const char* kBackupName = "tavr.$$$";

/// The site of the backup `backup_name` of the locked file `ctl`, ready for a new backup to be
/// renamed to it: refused (error 5) when it is `ctl` itself; a second name of `ctl` there is
/// removed, and so are the temporary files killed runs left beside it.
base::fs::Site find_backup_site(const base::fs::LockedFile& ctl, const std::string& backup_name,
                                base::fs::Disk& disk);

}  // namespace areas::model

#endif  // AREAS_MODEL_BACKUP_H_
