#ifndef BASE_FS_FD_H_
#define BASE_FS_FD_H_

#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Small tools for file descriptors and paths that several layers need.

namespace base::fs {

/// An open descriptor that is closed when its owner goes; -1 owns nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  /// Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes what it owns and takes `fd`.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

/// Writes all of `bytes` to `fd`, going on after an interruption and a short write. Returns 0, or
/// the errno of the failure (ENOSPC when the system took nothing).
[[nodiscard]] int write_all(int fd, std::string_view bytes);

/// The same at `offset`, without moving the file position.
[[nodiscard]] int pwrite_all(int fd, std::string_view bytes, long long offset);

/// What read_pieces did: every piece taken (or `take` stopped), the file ended before all bytes
/// were read, or a read failed.
struct ReadResult {
  int error = 0;             ///< the errno of a failed read
  bool ended_early = false;  ///< the file is shorter than the bytes asked for
  bool ok() const { return error == 0 && !ended_early; }
  /// The errno a caller that needed every byte reports: a file shorter than it was is EIO.
  int needed_all() const { return error != 0 ? error : ended_early ? EIO : 0; }
};

/// Reads the bytes [offset, offset + length) of `fd` in pieces of at most `piece` bytes and hands
/// each to `take` with its offset; `take` returns false to stop early.
[[nodiscard]] ReadResult read_pieces(
    int fd, long long offset, long long length, std::size_t piece,
    const std::function<bool(std::string_view bytes, long long at)>& take);

/// The copies inside the system that copy_in_system may use. Every value gives the same bytes; the
/// tests take calls away to show that the slower ways give them too.
enum class SystemCopy {
  kShareOrCopy,  // a shared copy of the same data where the file system has reflinks, else a copy
  kCopyOnly,     // copy_file_range alone
  kNone,         // no copy inside the system: callers read and write the bytes themselves
};

/// What copy_in_system did: every byte copied, the system could not copy between the two files
/// (nothing written: the caller copies the bytes itself), or a copy failed.
struct CopyResult {
  int error = 0;               ///< the errno of a failed copy
  bool not_in_system = false;  ///< the system refuses such a copy; nothing was written
  bool ok() const { return error == 0 && !not_in_system; }
};

/// Copies `length` bytes of `from`, from its offset `from_offset`, to `to` at its offset
/// `to_offset`, inside the system, without passing them through this program: first as a shared
/// copy of the same data (FICLONERANGE: file systems with reflinks, block-aligned ranges), else by
/// copy_file_range; neither moves a file position. Not in the system, with nothing written, when
/// `allowed` or the system rules the copy out (no such call, files on different file systems, not
/// regular files); otherwise the errno of a failure (ENOSPC, EFBIG for a full disk; EIO when
/// `from` turns out shorter than `length`).
[[nodiscard]] CopyResult copy_in_system(int from, long long from_offset, int to,
                                        long long to_offset, long long length, SystemCopy allowed);

}  // namespace base::fs

#endif  // BASE_FS_FD_H_
