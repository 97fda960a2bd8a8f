#ifndef BASE_FILE_ERROR_H_
#define BASE_FILE_ERROR_H_

#include <cstdint>
#include <string>

// The common file-error rule. Every failed file operation ends the program at once with an error
// number (2 missing file, 3 missing directory, 4 too many open files, 5 access denied or a
// directory, 101 disk full, 102-105 misuse of a text file) and a location: eight hex digits that
// name the operation that failed. The end travels as a thrown RuntimeError up to the entry, which
// prints "Runtime error <number> at <location>." on standard error and exits with `number`.

namespace base {

/// A failed file operation on its way to the entry.
struct RuntimeError {
  int number = 0;
  std::uint32_t location = 0;
};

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
};

/// The location printed for `op`.
std::uint32_t location_of(FileOp op);

/// Maps a system error (errno) met while working on `path` onto the error numbers above.
int error_number(int errno_value, const std::string& path);

/// Ends the program by the file-error rule with `number` at the location of `op`.
[[noreturn]] void fail_file(int number, FileOp op);

/// Same, with the number derived from errno and the path.
[[noreturn]] void fail_errno(int errno_value, const std::string& path, FileOp op);

/// "Runtime error 2 at 0001A3F0." followed by CR LF.
std::string runtime_error_line(int number, std::uint32_t location);

}  // namespace base

#endif  // BASE_FILE_ERROR_H_
