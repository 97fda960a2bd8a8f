#include "base/fs/file_error.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/fs/site.h"

namespace base::fs {

std::uint32_t location_of(FileOp op) {
  // A code segment and an offset per operation, in the shape of the old runtime's addresses.
  return 0x00010000u | (static_cast<std::uint32_t>(op) << 4);
}

namespace {

// True when the directory part of `path` names an existing directory.
bool parent_exists(const std::string& path) {
  struct stat st {};
  return ::stat(directory_of(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int error_number(int errno_value, const std::string& path) {
  switch (errno_value) {
    case ENOENT:
      return parent_exists(path) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case EEXIST:
      return 5;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return 101;
    default:
      // An error of the device (EIO) or any other the table does not know: its own number, with
      // the system's text on the cause line, never taken for a full disk.
      return 100;
  }
}

void fail_file(int number, FileOp op, const std::string& path, const std::string& reason) {
  RuntimeError error;
  error.number = number;
  error.location = location_of(op);
  error.op = op;
  error.path = path;
  error.reason = reason;
  throw error;
}

void fail_errno(int errno_value, const std::string& path, FileOp op) {
  RuntimeError error;
  error.number = error_number(errno_value, path);
  error.location = location_of(op);
  error.op = op;
  error.path = path;
  error.errno_value = errno_value;
  throw error;
}

}  // namespace base::fs
