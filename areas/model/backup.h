#ifndef AREAS_MODEL_BACKUP_H_
#define AREAS_MODEL_BACKUP_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/fs/site.h"
#include "base/fs/temp_file.h"

namespace base::fs {
class Disk;
class Transaction;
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

/// How both formats keep the old content of `file`, which `transaction` replaces or rewrites, as
/// its backup at `backup_site` (`backup_name` in messages), ended by `closing` (the format's own
/// closing lines, or nothing). Where `may_link` (the new content takes the file's place by a
/// rename, so the old file stays as it is under no name of its own), the old file itself becomes
/// the backup without a copy (Transaction::keep_as_backup), and once the transaction is committed
/// it gets `completion` (what its last line lacks of its line end) and `closing` at its end.
/// Elsewhere, or where the link cannot be made, `write_copy` makes the copy: a new file beside the
/// backup's name that holds the old content with its last line ended; `closing` follows, and the
/// copy takes the backup's name now. True where the old file itself is the backup. Failures end
/// the run by the file-error rule.
bool keep_backup(const base::fs::LockedFile& file, const base::fs::Site& backup_site,
                 const std::string& backup_name, bool may_link, std::string_view completion,
                 const std::string& closing, base::fs::Transaction& transaction,
                 base::fs::Disk& disk, const std::function<base::fs::TempFile()>& write_copy);

}  // namespace areas::model

#endif  // AREAS_MODEL_BACKUP_H_
