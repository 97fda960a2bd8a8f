#ifndef BASE_FS_FILE_LOCK_H_
#define BASE_FS_FILE_LOCK_H_

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fs/fd.h"
#include "base/fs/site.h"

namespace base::fs {

class Disk;

/// A file Tavrin is about to write: found under the rule for links (base/fs/site.h), locked, and
/// open for reading and writing; a file that does not exist yet has no descriptor until a writer
/// makes it (make_missing).
struct LockedFile {
  Site site;
  UniqueFd fd;
  struct stat status {};  ///< what it was when it was locked (or made)

  bool exists() const { return fd.valid(); }
};

/// One lock file that this process has opened and, once mark_locked is called, locked: removed
/// again when the holder goes (while it is still locked and its name still leads to it).
class HeldLock {
 public:
  HeldLock() = default;
  HeldLock(UniqueFd fd, int dir, std::string name);
  HeldLock(HeldLock&& other) noexcept;
  HeldLock& operator=(HeldLock&& other) noexcept {
    HeldLock moved(std::move(other));
    std::swap(fd_, moved.fd_);
    std::swap(dir_, moved.dir_);
    std::swap(name_, moved.name_);
    std::swap(locked_, moved.locked_);
    return *this;
  }
  HeldLock(const HeldLock&) = delete;
  ~HeldLock();
  int fd() const { return fd_.get(); }
  void mark_locked();

 private:
  UniqueFd fd_;
  UniqueFd dir_;
  std::string name_;
  bool locked_ = false;
};

/// Removes every lock file this process holds now; safe in a signal handler (no allocation, only
/// system calls), for a run that a signal ends without unwinding.
void remove_held_lock_files() noexcept;

/// The lock that every Tavrin run takes on the files it writes (control files, the log) before
/// it reads them for its checks and writes them. It is an exclusive lock (of the opening, as
/// fcntl's open-file-description locks are) on a lock file beside each file, "<name>.tavr-lock",
/// that Tavrin keeps with the file's owner and group and only the file's write permissions: only
/// a process that could write the file can open it for writing and so take or hold the lock. A
/// reader of the file or its directory cannot hold a run off, as it could with any lock on the
/// file or the directory themselves. The lock stays with the name when a new file is renamed into
/// its place, and it ends with the process however that ends. A run removes its lock files when
/// it lets go of them; one left by a killed run is simply taken and removed by the next. A lock
/// file is honoured only when a user who may write the file made it (a regular file with one name
/// and no read permission): anything else at its name is removed and a new one made, and a lock
/// file this run did not make is never written to nor given another mode.
class FileLock {
 public:
  /// Locks the files `paths`, each once (two names of one file are one file), in a fixed order,
  /// and then opens those that exist; all or nothing. std::nullopt, with the file's name in
  /// `busy`, when another process holds any of them now. Links that the rule refuses, anything
  /// but a regular file at a name, a write-protected file and failed file operations end the run
  /// by the file-error rule.
  static std::optional<FileLock> try_lock(const std::vector<std::string>& paths, Disk& disk,
                                          std::string* busy = nullptr);

  /// Removes the lock files (while they are still locked) and lets go.
  ~FileLock();
  FileLock(FileLock&&) = default;
  FileLock& operator=(FileLock&&) = default;

  /// The file of `paths[i]`.
  LockedFile& file(std::size_t i) const { return *by_request_[i]; }
  /// Every locked file once.
  const std::vector<std::unique_ptr<LockedFile>>& files() const { return files_; }

 private:
  FileLock() = default;

  std::vector<HeldLock> held_;
  std::vector<std::unique_ptr<LockedFile>> files_;
  std::vector<LockedFile*> by_request_;
};

/// Opens the regular file at `site` for reading and writing (base/fs/site.h open_regular) and
/// refuses it, with error 5 and a reason, when the sysop has write-protected it: no write bit,
/// whoever runs Tavrin (root included).
UniqueFd open_writable(const Site& site, struct stat& status, Disk& disk);

/// The name of the lock file beside the file `leaf`.
std::string lock_name(const std::string& leaf);

/// Makes the file `path` (found under the rule for links) with `content` when no file is there:
/// whole or not at all, as make_missing does. False, with nothing written, when a regular file
/// is there already (also one another process made meanwhile). A link the rule refuses, anything
/// but a regular file at the name, and failures end the run by the file-error rule.
[[nodiscard]] bool make_new_file(const std::string& path, const std::string& content, Disk& disk);

/// Makes the locked file `file` with `content` when it does not exist yet: written beside it, put
/// on disk and then linked to the name, so that it appears whole or not at all, with mode 0666
/// less the umask; then opens it. Failures end the run by the file-error rule.
void make_missing(LockedFile& file, const std::string& content, Disk& disk);

}  // namespace base::fs

#endif  // BASE_FS_FILE_LOCK_H_
