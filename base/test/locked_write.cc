/*
 * Makes one locked, transactional write for tests. The lock is taken first, prepare fills the
 * transaction while the lock is held, and the commit runs before the function returns.
 */
#include "base/test/locked_write.h"

#include <optional>

#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"

namespace base {

void write_locked(const std::vector<std::string>& paths,
                  const std::function<void(fs::FileLock&, fs::Transaction&)>& prepare,
                  fs::Disk& disk, const std::function<void()>& after_first_piece) {
  std::optional<fs::FileLock> lock = fs::lock_for_writing(paths, {}, disk);
  // Any refusal to lock is reported as error 5 against the first path.
  if (!lock) fs::fail_file(5, fs::FileOp::kLock, paths.front(), "locked by another process");
  fs::Transaction transaction(disk);
  transaction.after_first_piece = after_first_piece;
  prepare(*lock, transaction);
  transaction.commit();
}

}  // namespace base
