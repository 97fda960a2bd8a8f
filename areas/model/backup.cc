#include "areas/model/backup.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/temp_file.h"
#include "base/fs/transaction.h"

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

bool keep_backup(const base::fs::LockedFile& file, const base::fs::Site& backup_site,
                 const std::string& backup_name, bool may_link, std::string_view completion,
                 const std::string& closing, base::fs::Transaction& transaction,
                 base::fs::Disk& disk, const std::function<base::fs::TempFile()>& write_copy) {
  if (may_link && transaction.keep_as_backup(file, backup_site)) {
    // The old file is the backup once the new one has its place; only then may its end change.
    std::string tail = std::string(completion) + closing;
    if (!tail.empty()) {
      struct stat st {};
      if (::fstat(file.fd.get(), &st) != 0)
        base::fs::fail_errno(errno, file.site.named(), base::fs::FileOp::kStat);
      const long long size = st.st_size;
      transaction.then([&file, tail = std::move(tail), size, backup_name, &disk] {
        int e = disk.write_at(file.fd.get(), tail, size);
        if (e == 0) e = disk.sync(file.fd.get());
        if (e != 0) base::fs::fail_errno(e, backup_name, base::fs::FileOp::kWrite);
      });
    }
    return true;
  }
  base::fs::TempFile copy = write_copy();
  if (!closing.empty()) {
    if (const int e = disk.write(copy.fd(), closing); e != 0)
      base::fs::fail_errno(e, backup_name, base::fs::FileOp::kWrite);
  }
  copy.publish(backup_site, backup_name);
  return false;
}

}  // namespace areas::model
