#include "base/fs/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace base::fs {

int RealDisk::open_at(int dir, const std::string& name, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int RealDisk::write(int fd, std::string_view bytes) { return write_all(fd, bytes); }

int RealDisk::write_at(int fd, std::string_view bytes, long long offset) {
  return pwrite_all(fd, bytes, offset);
}

CopyResult RealDisk::copy(int from, long long from_offset, int to, long long to_offset,
                          long long length, SystemCopy allowed) {
  return copy_in_system(from, from_offset, to, to_offset, length, allowed);
}

int RealDisk::sync(int fd) {
  if (::fsync(fd) == 0) return 0;
  // A device or pipe that cannot be synced has nothing to lose.
  return errno == EINVAL || errno == EROFS ? 0 : errno;
}

int RealDisk::sync_directory(int dir) {
  if (::fsync(dir) == 0) return 0;
  const int e = errno;
  // A file system that does not sync directories: nothing more can be done for the rename.
  if (e == EINVAL || e == EROFS) return 0;
  // A directory held only as a path (this user may search it, not read it) cannot be synced:
  // its renames might not survive a power cut, and the caller must hear of it.
  if (e == EBADF && ::fcntl(dir, F_GETFL) >= 0) return EACCES;
  return e;
}

int RealDisk::rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? 0 : errno;
}

int RealDisk::link_fd(int fd, int to_dir, const std::string& to) {
  // An unnamed file gets its name through /proc, which needs no privilege (AT_EMPTY_PATH would).
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, to_dir, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int RealDisk::unlink_at(int dir, const std::string& name) {
  return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
}

int RealDisk::truncate(int fd, long long size) {
  for (;;) {
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int RealDisk::reserve(int fd, long long offset, long long length) {
  if (length <= 0) return 0;
  for (;;) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(length)) == 0)
      return 0;
    if (errno == EINTR) continue;
    // A file system that cannot reserve space: the write itself then finds a full disk.
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return 0;
    return errno;
  }
}

int RealDisk::set_owner(int fd, uid_t uid, gid_t gid) {
  return ::fchown(fd, uid, gid) == 0 ? 0 : errno;
}

int RealDisk::set_mode(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0 ? 0 : errno; }

Disk& real_disk() {
  static RealDisk disk;
  return disk;
}

}  // namespace base::fs
