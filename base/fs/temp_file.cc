#include "base/fs/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>
#include <vector>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/site.h"

// How a temporary file is made: unnamed first (O_TMPFILE), locked, and only then linked to its
// name, so that no other run ever sees the name of a file that is not locked yet. Where the file
// system has no unnamed files it is made under its name with O_EXCL and locked at once.

namespace base::fs {

namespace {

constexpr std::string_view kTempMark = ".tavr-";
constexpr std::size_t kRandomChars = 6;

std::string random_suffix() {
  static std::mt19937_64 gen([] {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
           static_cast<std::uint64_t>(ts.tv_sec);
  }());
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (std::size_t i = 0; i < kRandomChars; ++i) out.push_back(kChars[gen() % (sizeof kChars - 1)]);
  return out;
}

bool is_alnum_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool lock_now(int fd, const std::string& name) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  for (;;) {
    // A lock of the opening, not of the process: two openings in one process exclude each other
    // as two processes do, and closing another descriptor of the same file does not end it.
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    if (errno == EINVAL) {
      // A system without locks of openings: flock() belongs to the opening as well.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EWOULDBLOCK) return false;
    }
    // A file system without locks: nothing to keep apart there.
    if (errno == ENOLCK || errno == EOPNOTSUPP) return true;
    fail_errno(errno, name, FileOp::kLock);
  }
}

std::string temp_name_of(const std::string& leaf) {
  return leaf + std::string(kTempMark) + random_suffix();
}

TempFile::TempFile(const Site& site, Disk& disk, mode_t mode)
    : disk_(&disk), dir_path_(site.directory_path()) {
  dir_.reset(::fcntl(site.directory(), F_DUPFD_CLOEXEC, 0));
  if (!dir_.valid()) fail_errno(errno, site.named(), FileOp::kCreate);
  const std::string prefix = site.leaf() + std::string(kTempMark);
  fd_.reset(disk.open_at(dir_.get(), ".", O_TMPFILE | O_RDWR, mode));
  if (fd_.valid()) {
    if (!lock_now(fd_.get(), site.named()))
      fail_file(5, FileOp::kLock, site.named(), "a new file is locked");
    for (int tries = 0;; ++tries) {
      name_ = prefix + random_suffix();
      const int e = disk.link_fd(fd_.get(), dir_.get(), name_);
      if (e == 0) return;
      if (e != EEXIST || tries > 100) fail_errno(e, path(), FileOp::kCreate);
    }
  }
  const int e = errno;
  // EOPNOTSUPP, EISDIR or EINVAL: the file system has no unnamed files.
  if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL && e != ENOENT)
    fail_errno(e, site.named(), FileOp::kCreate);
  for (int tries = 0;; ++tries) {
    name_ = prefix + random_suffix();
    fd_.reset(disk.open_at(dir_.get(), name_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode));
    if (fd_.valid()) break;
    if (errno != EEXIST || tries > 100) fail_errno(errno, path(), FileOp::kCreate);
  }
  if (!lock_now(fd_.get(), path())) fail_file(5, FileOp::kLock, path(), "a new file is locked");
}

TempFile::TempFile(TempFile&& other) noexcept
    : disk_(other.disk_),
      dir_(std::move(other.dir_)),
      dir_path_(std::move(other.dir_path_)),
      name_(std::move(other.name_)),
      fd_(std::move(other.fd_)),
      owned_name_(other.owned_name_) {
  other.owned_name_ = false;
}

TempFile::~TempFile() {
  // A name that cannot be removed here belongs to a file nobody holds locked once this one is
  // closed: the next run that writes beside it removes it (remove_stale_temps).
  if (owned_name_ && dir_.valid() && !name_.empty()) {
    [[maybe_unused]] const int e = disk_->unlink_at(dir_.get(), name_);
  }
}

void TempFile::close() { fd_.reset(); }

void TempFile::publish(int to_dir, const std::string& to, const std::string& shown,
                       const std::string& directory_shown, Content content) {
  if (content == Content::kToSync) {
    if (const int e = disk_->sync(fd_.get()); e != 0) fail_errno(e, shown, FileOp::kSync);
  }
  // Once renamed, the temporary name is gone: a failed sync of the directory must not have the
  // destructor remove a name that another file may have taken since.
  publish_name(*disk_, dir_.get(), name_, to_dir, to, shown, directory_shown,
               [this] { give_away(); });
}

void TempFile::publish(const Site& site, const std::string& shown, Content content) {
  publish(site.directory(), site.leaf(), shown, site.directory_path(), content);
}

void publish_name(Disk& disk, int from_dir, const std::string& from, int to_dir,
                  const std::string& to, const std::string& shown,
                  const std::string& directory_shown, const std::function<void()>& renamed) {
  if (const int e = disk.rename_at(from_dir, from, to_dir, to); e != 0)
    fail_errno(e, shown, FileOp::kRename);
  if (renamed) renamed();
  // The rename lasts only once the directory that holds the new name is on disk.
  if (const int e = disk.sync_directory(to_dir); e != 0)
    fail_errno(e, directory_shown, FileOp::kSync);
}

bool is_temp_name_of(const std::string& name, const std::string& leaf) {
  const std::size_t head = leaf.size() + kTempMark.size();
  if (name.size() != head + kRandomChars || name.compare(0, leaf.size(), leaf) != 0 ||
      name.compare(leaf.size(), kTempMark.size(), kTempMark) != 0) {
    return false;
  }
  for (std::size_t i = head; i < name.size(); ++i) {
    if (!is_alnum_char(name[i])) return false;
  }
  return true;
}

namespace {

// The names of the temporary files of the name of `site` in its directory.
std::vector<std::string> temps_of(const Site& site) {
  std::vector<std::string> names;
  const int listing = ::openat(site.directory(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;  // a directory that may only be searched: nothing to list
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listing), ::closedir);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* e = ::readdir(dir.get())) {
    if (is_temp_name_of(e->d_name, site.leaf())) names.emplace_back(e->d_name);
  }
  return names;
}

}  // namespace

bool has_temps(const Site& site) { return !temps_of(site).empty(); }

bool locked_by_anyone(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) {
    // A file system without locks of openings: flock() tells, tried and let go at once (a shared
    // lock needs no write permission).
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return true;
    [[maybe_unused]] const int unlocked = ::flock(fd, LOCK_UN);
    return false;
  }
  return fl.l_type != F_UNLCK;
}

void remove_stale_temps(const Site& site, Disk& disk) {
  const std::vector<std::string> names = temps_of(site);
  for (const std::string& name : names) {
    // Looked at through a descriptor opened for reading only, without following a link and
    // without blocking on a FIFO: a leftover is never opened for writing, whoever made it. One
    // that some run holds locked is at work; only a regular file nobody holds is removed, and only
    // while its name still leads to it. Its name only goes: a second name of any other file keeps
    // that file as it is.
    const UniqueFd fd(::openat(site.directory(), name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) continue;
    struct stat st {
    }, now{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (locked_by_anyone(fd.get())) continue;
    if (::fstatat(site.directory(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
      continue;
    }
    const int e = disk.unlink_at(site.directory(), name);
    // Another user's leftover in a directory this run may not change stays for a run that may.
    if (e != 0 && e != ENOENT && e != EACCES && e != EPERM)
      fail_errno(e, site.directory_path() + "/" + name, FileOp::kRemove);
  }
}

}  // namespace base::fs
