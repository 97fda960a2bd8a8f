#include "base/fs/fd.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace base::fs {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int pwrite_all(int fd, std::string_view bytes, long long offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

ReadResult read_pieces(int fd, long long offset, long long length, std::size_t piece,
                       const std::function<bool(std::string_view bytes, long long at)>& take) {
  std::vector<char> buf(piece);
  for (long long at = offset; at < offset + length;) {
    const auto want = static_cast<std::size_t>(
        std::min<long long>(static_cast<long long>(piece), offset + length - at));
    const ssize_t n = ::pread(fd, buf.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {errno, false};
    if (n == 0) return {0, true};
    if (!take(std::string_view(buf.data(), static_cast<std::size_t>(n)), at)) return {};
    at += n;
  }
  return {};
}

namespace {

// Errors of a first copy_file_range that say only that the system will not copy between these
// two files this way (an old kernel, a sandbox that refuses the call, other file systems, files
// that are not regular): the caller copies the bytes itself then.
bool refused(int e) {
  return e == ENOSYS || e == EXDEV || e == EINVAL || e == EOPNOTSUPP || e == ENOTSUP ||
         e == EBADF || e == EPERM || e == ETXTBSY || e == EISDIR;
}

}  // namespace

CopyResult copy_in_system(int from, long long from_offset, int to, long long to_offset,
                          long long length, SystemCopy allowed) {
  constexpr CopyResult kNotInSystem{0, true};
  if (allowed == SystemCopy::kNone) return kNotInSystem;
  if (length <= 0) return {};
  if (allowed == SystemCopy::kShareOrCopy) {
    // Shares the blocks where the file system can; it takes whole blocks only, and a short last
    // one only at the end of `from`. Any refusal leaves `to` as it was and the copy below does
    // the work, which also reports a full disk properly.
    file_clone_range range{};
    range.src_fd = from;
    range.src_offset = static_cast<__u64>(from_offset);
    range.src_length = static_cast<__u64>(length);
    range.dest_offset = static_cast<__u64>(to_offset);
    if (::ioctl(to, FICLONERANGE, &range) == 0) return {};
  }
  long long done = 0;
  while (done < length) {
    off_t in = static_cast<off_t>(from_offset + done);
    off_t out = static_cast<off_t>(to_offset + done);
    const ssize_t n =
        ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(length - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done == 0 && refused(errno) ? kNotInSystem : CopyResult{errno, false};
    // The source is shorter than it was.
    if (n == 0) return done == 0 ? kNotInSystem : CopyResult{EIO, false};
    done += n;
  }
  return {};
}

}  // namespace base::fs
