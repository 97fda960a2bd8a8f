#include "base/file_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/fd.h"
#include "base/path.h"
#include "base/text.h"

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

// What the operation was doing, for the cause line.
const char* doing(FileOp op) {
  switch (op) {
    case FileOp::kOpenRead:
      return "opening to read";
    case FileOp::kCreate:
      return "creating";
    case FileOp::kOpenAppend:
      return "opening to write";
    case FileOp::kRead:
      return "reading";
    case FileOp::kWrite:
      return "writing";
    case FileOp::kClose:
      return "closing";
    case FileOp::kFlush:
      return "writing";
    case FileOp::kTruncate:
      return "cutting";
    case FileOp::kRename:
      return "renaming";
    case FileOp::kSync:
      return "putting on disk";
    case FileOp::kStat:
      return "looking at";
    case FileOp::kLock:
      return "locking";
    case FileOp::kLink:
      return "linking";
    case FileOp::kRemove:
      return "removing";
    case FileOp::kSetOwner:
      return "setting owner and mode of";
  }
  return "using";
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

std::string runtime_error_line(int number, std::uint32_t location) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %d at %08X.\r\n", number, location);
  return buf;
}

std::string cause_line(const RuntimeError& error) {
  const std::string cause =
      error.errno_value != 0 ? std::strerror(error.errno_value) : error.reason;
  if (error.path.empty() && cause.empty()) return {};
  std::string line = "Tavrin: ";
  if (!error.path.empty()) line += escape_controls(error.path, TextCode::kUtf8) + ": ";
  line += cause.empty() ? "failed" : cause;
  line += std::string(" (") + doing(error.op) + ")\r\n";
  return line;
}

std::string error_report(const RuntimeError& error) {
  return runtime_error_line(error.number, error.location) + cause_line(error);
}

}  // namespace base
