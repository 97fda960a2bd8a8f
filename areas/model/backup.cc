#include "areas/model/backup.h"

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/temp_file.h"

namespace areas::model {

base::fs::Site find_backup_site(const base::fs::LockedFile& ctl, const std::string& backup_name,
                                base::fs::Disk& disk) {
  // The backup's name must not be the control file's own: putting the backup there would put it
  // in the control file's place. A link at that name is replaced as a name, never written through.
  base::fs::Site backup_site = base::fs::find_site(backup_name, false);
  if (backup_site.existed() && backup_site.status().st_dev == ctl.status.st_dev &&
      backup_site.status().st_ino == ctl.status.st_ino) {
    if (backup_site.path() == ctl.site.path()) {
      base::fs::fail_file(5, base::fs::FileOp::kCreate, backup_name,
                          "the control file itself - the backup would take its place");
    }
    // A second name of the control file at the backup's name (what a run killed between linking
    // its backup and replacing the control file leaves): the name goes, the file keeps its own.
    if (const int e = disk.unlink_at(backup_site.directory(), backup_site.leaf()); e != 0) {
      base::fs::fail_errno(e, backup_name, base::fs::FileOp::kRemove);
    }
    backup_site = base::fs::find_site(backup_name, false);
  }
  // What runs killed while they wrote a backup here left behind.
  base::fs::remove_stale_temps(backup_site, disk);
  return backup_site;
}

}  // namespace areas::model
