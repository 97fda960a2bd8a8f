#include "base/fs/file_metadata.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"

namespace base::fs {

namespace {

// The names of the extended attributes of `fd`; false when the file system has none.
[[nodiscard]] bool attribute_names(int fd, std::vector<std::string>& names) {
  std::vector<char> buf(1024);
  for (;;) {
    const ssize_t n = ::flistxattr(fd, buf.data(), buf.size());
    if (n >= 0) {
      for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
        const std::string name(buf.data() + i);
        i += name.size() + 1;
        if (!name.empty()) names.push_back(name);
      }
      return true;
    }
    if (errno == ERANGE) {
      buf.resize(buf.size() * 4);
      continue;
    }
    return false;  // ENOTSUP: no attributes to carry
  }
}

[[nodiscard]] bool copy_attribute(int from, int to, const std::string& name) {
  std::vector<char> value(256);
  for (;;) {
    const ssize_t n = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (n >= 0)
      return ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0) == 0;
    if (errno != ERANGE) return false;
    value.resize(value.size() * 4);
  }
}

}  // namespace

bool carry_metadata(int from, const struct stat& old, int to, const char* name, Disk& disk) {
  bool all = true;
  if (disk.set_owner(to, old.st_uid, old.st_gid) != 0) {
    // Another user's file: the group alone may still be given (a member of the group); whether
    // it could is of no further matter, the file cannot take the old one's place either way.
    if (const int e = disk.set_owner(to, static_cast<uid_t>(-1), old.st_gid);
        e != 0 && e != EPERM) {
      fail_errno(e, name, FileOp::kSetOwner);
    }
    all = false;
  }
  // After the owner, which may clear the set-id bits, and before the ACL, which sets the group
  // bits from its mask.
  if (const int e = disk.set_mode(to, old.st_mode & 07777); e != 0) {
    if (e != EPERM) fail_errno(e, name, FileOp::kSetOwner);
    all = false;
  }
  std::vector<std::string> names;
  if (attribute_names(from, names)) {
    for (const std::string& attribute : names) {
      if (!copy_attribute(from, to, attribute)) all = false;
    }
  }
  struct stat now {};
  if (::fstat(to, &now) != 0) fail_errno(errno, name, FileOp::kStat);
  return all && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
}

}  // namespace base::fs
