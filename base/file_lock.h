#ifndef BASE_FILE_LOCK_H_
#define BASE_FILE_LOCK_H_

#include <optional>
#include <string>
#include <vector>

#include "base/fd.h"

namespace base {

/// An exclusive lock that every Tavrin run takes before it writes a control file or the program
/// log; programs other than Tavrin take no part in it. It locks the directories that hold the
/// files, through flock() on open descriptors: a directory stays the same while files in it are
/// replaced by a rename or made anew, and the lock ends with the process however that ends (a
/// kill, a crash, a restart), so no run ever finds a lock left behind. Released when its owner
/// goes.
class FileLock {
 public:
  /// Locks the directories that hold the files `paths` (through links, where the files are
  /// written), each once, in a fixed order so that two runs never wait for each other in a
  /// circle. All or nothing: std::nullopt when another run holds any of them now. A directory
  /// that cannot be opened ends the run by the file-error rule.
  static std::optional<FileLock> try_directories_of(const std::vector<std::string>& paths);

  FileLock(FileLock&&) = default;
  FileLock& operator=(FileLock&&) = default;

 private:
  FileLock() = default;

  std::vector<UniqueFd> fds_;
};

}  // namespace base

#endif  // BASE_FILE_LOCK_H_
