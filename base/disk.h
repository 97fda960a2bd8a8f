#ifndef BASE_DISK_H_
#define BASE_DISK_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/fd.h"

namespace base {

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
  virtual int open_at(int dir, const std::string& name, int flags, mode_t mode) = 0;
  /// All of `bytes` at the descriptor's position.
  virtual int write(int fd, std::string_view bytes) = 0;
  /// All of `bytes` at `offset`, the position unchanged.
  virtual int write_at(int fd, std::string_view bytes, long long offset) = 0;
  /// copy_in_system (base/fd.h): kNoSystemCopy when the system cannot copy between the files.
  virtual int copy(int from, long long from_offset, int to, long long to_offset, long long length,
                   SystemCopy allowed) = 0;
  /// fsync(2) of a file.
  virtual int sync(int fd) = 0;
  /// fsync(2) of a directory, which puts its renames, links and removals on disk.
  virtual int sync_directory(int dir) = 0;
  virtual int rename_at(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) = 0;
  /// A second name `to` for the open file `fd` (no file of that name may exist).
  virtual int link_fd(int fd, int to_dir, const std::string& to) = 0;
  virtual int unlink_at(int dir, const std::string& name) = 0;
  virtual int truncate(int fd, long long size) = 0;
  /// Reserves the disk space of [offset, offset + length) without changing the file's size, so
  /// that writing there later cannot find the disk full; 0 where the file system cannot reserve.
  virtual int reserve(int fd, long long offset, long long length) = 0;
  virtual int set_owner(int fd, uid_t uid, gid_t gid) = 0;
  virtual int set_mode(int fd, mode_t mode) = 0;
};

/// The system's own calls.
class RealDisk : public Disk {
 public:
  int open_at(int dir, const std::string& name, int flags, mode_t mode) override;
  int write(int fd, std::string_view bytes) override;
  int write_at(int fd, std::string_view bytes, long long offset) override;
  int copy(int from, long long from_offset, int to, long long to_offset, long long length,
           SystemCopy allowed) override;
  int sync(int fd) override;
  int sync_directory(int dir) override;
  int rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to) override;
  int link_fd(int fd, int to_dir, const std::string& to) override;
  int unlink_at(int dir, const std::string& name) override;
  int truncate(int fd, long long size) override;
  int reserve(int fd, long long offset, long long length) override;
  int set_owner(int fd, uid_t uid, gid_t gid) override;
  int set_mode(int fd, mode_t mode) override;
};

/// The one RealDisk of the program.
Disk& real_disk();

}  // namespace base

#endif  // BASE_DISK_H_
