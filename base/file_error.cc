#include "base/file_error.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "base/fd.h"


namespace base {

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
      // Anything else (an I/O error of the device, say) is reported like a failed write.
      return 101;
  }
}

void fail_file(int number, FileOp op) {
  throw RuntimeError{number, location_of(op)};
}

void fail_errno(int errno_value, const std::string& path, FileOp op) {
  fail_file(error_number(errno_value, path), op);
}

std::string runtime_error_line(int number, std::uint32_t location) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %08X.\r\n", number, location);
  return buf;
}

}  // namespace base
