#include "base/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/file_error.h"

namespace base {

namespace {

// The directory that holds the file `path` where it is written: a file reached through a link is
// replaced in its target's directory.
std::string directory_holding(const std::string& path) {
  return directory_of(real_path(path).value_or(path));
}

struct Directory {
  UniqueFd fd;
  dev_t dev;
  ino_t ino;
};

}  // namespace

std::optional<FileLock> FileLock::try_directories_of(const std::vector<std::string>& paths) {
  std::vector<Directory> dirs;
  for (const std::string& path : paths) {
    const std::string dir = directory_holding(path);
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) fail_errno(errno, path, FileOp::kOpenAppend);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail_errno(errno, dir, FileOp::kStat);
    // Two locks of one directory in one process would wait for each other.
    const bool seen = std::any_of(dirs.begin(), dirs.end(),
                                  [&](const Directory& d) { return d.dev == st.st_dev && d.ino == st.st_ino; });
    if (!seen) dirs.push_back({std::move(fd), st.st_dev, st.st_ino});
  }
  std::sort(dirs.begin(), dirs.end(), [](const Directory& a, const Directory& b) {
    return std::pair(a.dev, a.ino) < std::pair(b.dev, b.ino);
  });
  FileLock lock;
  for (Directory& d : dirs) {
    for (;;) {
      if (::flock(d.fd.get(), LOCK_EX | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return std::nullopt;  // what was taken goes with `lock`
      // A file system without locks: nothing to wait for, and nothing to keep apart either.
      if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) break;
      fail_errno(errno, "", FileOp::kOpenRead);
    }
    lock.fds_.push_back(std::move(d.fd));
  }
  return lock;
}

}  // namespace base
