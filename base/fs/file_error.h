#ifndef BASE_FS_FILE_ERROR_H_
#define BASE_FS_FILE_ERROR_H_

#include <cstdint>
#include <exception>
#include <string>

// The common file-error rule. Every failed file operation ends the program at once with an error
// number (2 missing file, 3 missing directory, 4 too many open files, 5 access denied, a directory
// or a file Tavrin will not write, 100 any other error of the system or the device, 101 disk full,
// 102-105 misuse of a text file) and a location: eight hex digits that name the operation that
// failed. The end travels as a thrown RuntimeError up to the entry, which prints
// "Runtime error <number> at <location>." on standard error, then one line that names the file and
// the cause (base/error_report.h), and exits with `number`.

namespace base::fs {

/// The file operations, each with its own location in the runtime error line.
enum class FileOp : std::uint32_t {
  kOpenRead = 0x0001,
  kCreate = 0x0002,
  kOpenAppend = 0x0003,
  kRead = 0x0004,
  kWrite = 0x0005,
  kClose = 0x0006,
  kFlush = 0x0007,
  kTruncate = 0x0008,
  kRename = 0x0009,
  kSync = 0x000A,
  kStat = 0x000B,
  kLock = 0x000C,
  kLink = 0x000D,
  kRemove = 0x000E,
  kSetOwner = 0x000F,
};

/// A failed file operation on its way to the entry.
struct RuntimeError : std::exception {
  const char* what() const noexcept override {
    return reason.empty() ? "a file operation failed" : reason.c_str();
  }
  int number = 0;
  std::uint32_t location = 0;
  FileOp op = FileOp::kOpenRead;
  std::string path;     ///< the file concerned, as the sysop named it; empty for none
  int errno_value = 0;  ///< the system's error; 0 when the reason is Tavrin's own
  std::string reason;   ///< Tavrin's own reason (errno_value 0), e.g. "not a regular file"
};

/// The location printed for `op`.
std::uint32_t location_of(FileOp op);

/// Maps a system error (errno) met while working on `path` onto the error numbers above.
int error_number(int errno_value, const std::string& path);

/// Ends the program by the file-error rule with `number` at the location of `op`; `path` and
/// `reason` go into the cause line.
[[noreturn]] void fail_file(int number, FileOp op, const std::string& path = {},
                            const std::string& reason = {});

/// Same, with the number derived from errno and the path.
[[noreturn]] void fail_errno(int errno_value, const std::string& path, FileOp op);

}  // namespace base::fs

#endif  // BASE_FS_FILE_ERROR_H_
