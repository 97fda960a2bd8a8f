#include "areas/model/backup.h"

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/temp_file.h"

namespace areas::model {

base::fs::Place place_backup(const base::fs::LockedFile& ctl, const std::string& backup_name,
                             base::fs::Disk& disk) {
  // The backup's name must not be the control file's own: putting the backup there would put it
  // in the control file's place. A link at that name is replaced as a name, never written through.
  base::fs::Place backup_place = base::fs::find_place(backup_name, false);
  if (backup_place.existed() && backup_place.status().st_dev == ctl.status.st_dev &&
      backup_place.status().st_ino == ctl.status.st_ino) {
    if (backup_place.path() == ctl.place.path()) {
      base::fs::fail_file(5, base::fs::FileOp::kCreate, backup_name,
                          "the control file itself - the backup would take its place");
    }
    // A second name of the control file at the backup's name (what a run killed between linking
    // its backup and replacing the control file leaves): the name goes, the file keeps its own.
    if (const int e = disk.unlink_at(backup_place.directory(), backup_place.leaf()); e != 0) {
      base::fs::fail_errno(e, backup_name, base::fs::FileOp::kRemove);
    }
    backup_place = base::fs::find_place(backup_name, false);
  }
  // What runs killed while they wrote a backup here left behind.
  base::fs::remove_stale_temps(backup_place, disk);
  return backup_place;
}

}  // namespace areas::model
