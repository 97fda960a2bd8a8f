#ifndef AREAS_CTL_TEST_INSERT_BLOCKS_H_
#define AREAS_CTL_TEST_INSERT_BLOCKS_H_

#include <functional>
#include <string>
#include <vector>

#include "areas/ctl/division_insert.h"
#include "areas/model/backup.h"
#include "areas/model/block_lines.h"
#include "base/fs/disk.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/test/locked_write.h"

namespace areas::ctl {

/// The insertion of `blocks` into the control file `path` as the editor and /import make it: the
/// file locked, the insertion prepared (prepare_insertion, with `hooks`, the backup at
/// `backup_name`) and committed on `disk`. `during_rewrite` runs in a rewrite in place after its
/// first piece is written.
inline void insert_blocks(const std::vector<model::PlacedBlock>& blocks, const std::string& path,
                          const InsertionHooks& hooks = {},
                          base::fs::Disk& disk = base::fs::real_disk(),
                          const std::function<void()>& during_rewrite = {},
                          const std::string& backup_name = model::kBackupName) {
  base::write_locked(
      {path},
      [&](base::fs::FileLock& lock, base::fs::Transaction& transaction) {
        prepare_insertion(blocks, lock.file(0), backup_name, transaction, disk, hooks);
      },
      disk, during_rewrite);
}

}  // namespace areas::ctl

#endif  // AREAS_CTL_TEST_INSERT_BLOCKS_H_
