#ifndef BASE_TEST_LOCKED_WRITE_H_
#define BASE_TEST_LOCKED_WRITE_H_

#include <functional>
#include <string>
#include <vector>

#include "base/fs/disk.h"

namespace base::fs {
class FileLock;
class Transaction;
}  // namespace base::fs

namespace base {

/// A write as the editor and /import make it, for the tests, benchmarks and fuzz checks: the
/// files `paths` locked for writing (base/fs/transaction.h lock_for_writing, which finishes an
/// interrupted write first), `prepare` putting its changes into one transaction (through the
/// program's own prepare functions), and the transaction committed. `after_first_piece` is the
/// transaction's seam of that name. Failures end as the program's do, by the file-error rule;
/// a lock another process holds ends with error 5.
void write_locked(const std::vector<std::string>& paths,
                  const std::function<void(fs::FileLock&, fs::Transaction&)>& prepare,
                  fs::Disk& disk = fs::real_disk(),
                  const std::function<void()>& after_first_piece = {});

}  // namespace base

#endif  // BASE_TEST_LOCKED_WRITE_H_
