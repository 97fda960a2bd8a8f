#ifndef BASE_FD_H_
#define BASE_FD_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Small tools for file descriptors and paths that several layers need.

namespace base {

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
int write_all(int fd, std::string_view bytes);

/// The same at `offset`, without moving the file position.
int pwrite_all(int fd, std::string_view bytes, long long offset);

/// Reads the bytes [offset, offset + length) of `fd` in pieces of at most `piece` bytes and hands
/// each to `take` with its offset; `take` returns false to stop early. Returns 0 when every piece
/// was taken or `take` stopped, kEndedEarly when the file ends before `length` bytes, otherwise
/// the errno of the failed read.
inline constexpr int kEndedEarly = -1;
int read_pieces(int fd, long long offset, long long length, std::size_t piece,
                const std::function<bool(std::string_view bytes, long long at)>& take);

/// The copies inside the system that copy_in_system may use. Every value gives the same bytes; the
/// tests take calls away to show that the slower ways give them too.
enum class SystemCopy {
  kShareOrCopy,  // a shared copy of the same data where the file system has reflinks, else a copy
  kCopyOnly,     // copy_file_range alone
  kNone,         // no copy inside the system: callers read and write the bytes themselves
};

/// copy_in_system's answer when the system cannot copy between the two files.
inline constexpr int kNoSystemCopy = -1;

/// Copies `length` bytes of `from`, from its offset `from_offset`, to `to` at its offset
/// `to_offset`, inside the system, without passing them through this program: first as a shared
/// copy of the same data (FICLONERANGE: file systems with reflinks, block-aligned ranges), else by
/// copy_file_range; neither moves a file position. Returns 0 when all bytes are copied;
/// kNoSystemCopy, with nothing written, when `allowed` or the system rules the copy out (no such
/// call, files on different file systems, not regular files); otherwise the errno of the failure
/// (ENOSPC, EFBIG for a full disk; EIO when `from` turns out shorter than `length`).
int copy_in_system(int from, long long from_offset, int to, long long to_offset, long long length,
                   SystemCopy allowed);

}  // namespace base

#endif  // BASE_FD_H_
