#ifndef BASE_FS_DISK_H_
#define BASE_FS_DISK_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/fs/fd.h"

namespace base::fs {

/// The calls that decide whether what Tavrin writes survives a crash or a power cut: making
/// files, writing them, putting them on disk, renaming and linking them, and giving them their
/// owner and mode. Everything that writes a control file, its backup, the log or a journal goes
/// through one Disk, so that a test can put a recording one in its place and see the order of
/// every sync and rename. Each call returns 0 or the errno of its failure (open_at: a descriptor,
/// or -1 with errno set), like the system calls it stands for.
class Disk {
 public:
  virtual ~Disk() = default;

  /// openat(2).
  [[nodiscard]] virtual int open_at(int dir, const std::string& name, int flags, mode_t mode) = 0;
  /// All of `bytes` at the descriptor's position.
  [[nodiscard]] virtual int write(int fd, std::string_view bytes) = 0;
  /// All of `bytes` at `offset`, the position unchanged.
  [[nodiscard]] virtual int write_at(int fd, std::string_view bytes, long long offset) = 0;
  /// copy_in_system (base/fs/fd.h).
  [[nodiscard]] virtual CopyResult copy(int from, long long from_offset, int to,
                                        long long to_offset, long long length,
                                        SystemCopy allowed) = 0;
  /// fsync(2) of a file.
  [[nodiscard]] virtual int sync(int fd) = 0;
  /// fsync(2) of a directory, which puts its renames, links and removals on disk.
  [[nodiscard]] virtual int sync_directory(int dir) = 0;
  [[nodiscard]] virtual int rename_at(int from_dir, const std::string& from, int to_dir,
                                      const std::string& to) = 0;
  /// A second name `to` for the open file `fd` (no file of that name may exist).
  [[nodiscard]] virtual int link_fd(int fd, int to_dir, const std::string& to) = 0;
  [[nodiscard]] virtual int unlink_at(int dir, const std::string& name) = 0;
  [[nodiscard]] virtual int truncate(int fd, long long size) = 0;
  /// Reserves the disk space of [offset, offset + length) without changing the file's size, so
  /// that writing there later cannot find the disk full; 0 where the file system cannot reserve.
  [[nodiscard]] virtual int reserve(int fd, long long offset, long long length) = 0;
  [[nodiscard]] virtual int set_owner(int fd, uid_t uid, gid_t gid) = 0;
  [[nodiscard]] virtual int set_mode(int fd, mode_t mode) = 0;
};

/// The system's own calls.
class RealDisk : public Disk {
 public:
  [[nodiscard]] int open_at(int dir, const std::string& name, int flags, mode_t mode) override;
  [[nodiscard]] int write(int fd, std::string_view bytes) override;
  [[nodiscard]] int write_at(int fd, std::string_view bytes, long long offset) override;
  [[nodiscard]] CopyResult copy(int from, long long from_offset, int to, long long to_offset,
                                long long length, SystemCopy allowed) override;
  [[nodiscard]] int sync(int fd) override;
  [[nodiscard]] int sync_directory(int dir) override;
  [[nodiscard]] int rename_at(int from_dir, const std::string& from, int to_dir,
                              const std::string& to) override;
  [[nodiscard]] int link_fd(int fd, int to_dir, const std::string& to) override;
  [[nodiscard]] int unlink_at(int dir, const std::string& name) override;
  [[nodiscard]] int truncate(int fd, long long size) override;
  [[nodiscard]] int reserve(int fd, long long offset, long long length) override;
  [[nodiscard]] int set_owner(int fd, uid_t uid, gid_t gid) override;
  [[nodiscard]] int set_mode(int fd, mode_t mode) override;
};

/// The one RealDisk of the program.
Disk& real_disk();

}  // namespace base::fs

#endif  // BASE_FS_DISK_H_
