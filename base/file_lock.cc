#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/disk.h"
#include "base/file_error.h"
#include "base/temp_file.h"

namespace base {

namespace {

mode_t new_file_mode() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

namespace {

// Writes `content` beside the name of `place`, puts it on disk and links it to the name: the file
// appears whole or not at all. False when a file of that name appeared meanwhile.
bool link_whole_file(const Place& place, const std::string& content, Disk& disk) {
  TempFile temp(place, disk);
  if (const int e = disk.write(temp.fd(), content); e != 0)
    fail_errno(e, place.named(), FileOp::kWrite);
  if (const int e = disk.set_mode(temp.fd(), new_file_mode()); e != 0)
    fail_errno(e, place.named(), FileOp::kSetOwner);
  if (const int e = disk.sync(temp.fd()); e != 0) fail_errno(e, place.named(), FileOp::kSync);
  const int e = disk.link_fd(temp.fd(), place.directory(), place.leaf());
  if (e == EEXIST) return false;
  if (e != 0) fail_errno(e, place.named(), FileOp::kCreate);
  if (const int s = disk.sync_directory(place.directory()); s != 0)
    fail_errno(s, place.directory_path(), FileOp::kSync);
  return true;
}

}  // namespace

bool make_new_file(const std::string& path, const std::string& content, Disk& disk) {
  const Place place = find_place(path);
  if (!place.existed()) return link_whole_file(place, content, disk);
  if (!S_ISREG(place.status().st_mode)) {
    fail_file(5, FileOp::kCreate, path,
              S_ISDIR(place.status().st_mode) ? "a directory, not a file" : "not a regular file");
  }
  return false;
}

void make_missing(LockedFile& file, const std::string& content, Disk& disk) {
  if (file.exists()) return;
  // Under the lock no other run makes it; another program may have.
  link_whole_file(file.place, content, disk);
  file.place = find_place(file.place.named());
  file.fd = open_writable(file.place, file.status, disk);
}

UniqueFd open_writable(const Place& place, struct stat& status, Disk& disk) {
  UniqueFd fd = open_regular(place, O_RDWR, status, disk);
  if (write_protected(status.st_mode)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    fail_file(5, FileOp::kOpenAppend, place.named(),
              std::string("write-protected (mode ") + mode + ") - Tavrin leaves it as it is");
  }
  return fd;
}

std::string lock_name(const std::string& leaf) { return leaf + ".tavr-lock"; }

namespace {

// Only the write permissions of `mode`: whoever may write the file may open its lock file for
// writing, and nobody but root may open it for reading (a read lock would hold writers off).
mode_t lock_mode(mode_t mode) { return mode & 0222; }

// The lock file beside `place`, made when missing, open for writing, with the owner, group and
// write permissions of the file (or of a new file, when the file is missing too).
// The POSIX ACL of `from` without its read permissions, on `to`: a user the ACL lets write the file
// may then open its lock file, a user it lets only read may not. (The ACL's form: a 4-byte version,
// then entries of a 2-byte tag, 2-byte permissions and a 4-byte id.)
void carry_acl_for_writers(int from, int to) {
  constexpr const char* kAcl = "system.posix_acl_access";
  std::string acl(1024, '\0');
  const ssize_t n = ::fgetxattr(from, kAcl, acl.data(), acl.size());
  if (n < 4) return;
  acl.resize(static_cast<std::size_t>(n));
  for (std::size_t at = 4; at + 8 <= acl.size(); at += 8)
    acl[at + 2] = static_cast<char>(acl[at + 2] & ~4);
  [[maybe_unused]] const int r = ::fsetxattr(to, kAcl, acl.data(), acl.size(), 0);
}

UniqueFd open_lock_file(const Place& place, Disk& disk) {
  const std::string name = lock_name(place.leaf());
  const std::string shown = place.directory_path() + "/" + name;
  struct stat file {};
  const bool file_there =
      place.existed() && ::fstatat(place.directory(), place.leaf().c_str(), &file, 0) == 0;
  UniqueFd fd(
      disk.open_at(place.directory(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0200));
  if (fd.valid()) {
    // Made now: it gets what the file has, where the system lets it.
    if (file_there) disk.set_owner(fd.get(), file.st_uid, file.st_gid);
    disk.set_mode(fd.get(), file_there ? lock_mode(file.st_mode) : lock_mode(new_file_mode()));
    if (file_there) {
      const UniqueFd readable(::openat(place.directory(), place.leaf().c_str(),
                                       O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
      if (readable.valid()) carry_acl_for_writers(readable.get(), fd.get());
    }
    return fd;
  }
  if (errno != EEXIST) fail_errno(errno, shown, FileOp::kCreate);
  fd.reset(disk.open_at(place.directory(), name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
  if (!fd.valid()) {
    if (errno == ELOOP)
      fail_file(5, FileOp::kLock, shown, "a link was put at the lock file's name - not followed");
    if (errno == ENXIO) fail_file(5, FileOp::kLock, shown, "not a regular file");
    fail_errno(errno, shown, FileOp::kLock);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail_errno(errno, shown, FileOp::kStat);
  if (!S_ISREG(st.st_mode)) fail_file(5, FileOp::kLock, shown, "not a regular file");
  // A lock file that someone let be read: taken back to write permissions where this run may.
  if ((st.st_mode & 0444) != 0) disk.set_mode(fd.get(), lock_mode(st.st_mode));
  return fd;
}

struct Entry {
  std::string path;
  Place place;
  UniqueFd lock;
  struct stat lock_status {};
};

// True when the lock file's name still leads to the locked file `fd`: a run that let go of it may
// have removed it, and a lock of a removed file excludes nobody.
bool still_named(int fd, int dir, const std::string& name) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 &&
         ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named);
}

}  // namespace

FileLock::~FileLock() {
  for (const Held& h : held_) {
    if (h.fd.valid() && still_named(h.fd.get(), h.dir.get(), h.name))
      ::unlinkat(h.dir.get(), h.name.c_str(), 0);
  }
}

std::optional<FileLock> FileLock::try_lock(const std::vector<std::string>& paths, Disk& disk,
                                           std::string* busy) {
  for (int attempt = 0;; ++attempt) {
    // The lock files first, each once, locked in a fixed order; all or nothing.
    std::vector<Entry> entries;
    std::vector<std::size_t> entry_of;  // per request
    for (const std::string& path : paths) {
      Entry e;
      e.path = path;
      e.place = find_place(path);
      // A device, a FIFO or a directory is never written: refused before anything is made beside
      // it.
      if (e.place.existed() && !S_ISREG(e.place.status().st_mode)) {
        fail_file(
            5, FileOp::kOpenAppend, path,
            S_ISDIR(e.place.status().st_mode) ? "a directory, not a file" : "not a regular file");
      }
      e.lock = open_lock_file(e.place, disk);
      if (::fstat(e.lock.get(), &e.lock_status) != 0) fail_errno(errno, path, FileOp::kStat);
      const auto seen = std::find_if(entries.begin(), entries.end(), [&](const Entry& o) {
        return same_file(o.lock_status, e.lock_status);
      });
      entry_of.push_back(seen != entries.end() ? static_cast<std::size_t>(seen - entries.begin())
                                               : entries.size());
      if (seen == entries.end()) entries.push_back(std::move(e));
    }
    std::vector<Entry*> order;
    for (Entry& e : entries) order.push_back(&e);
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
      return std::pair(a->lock_status.st_dev, a->lock_status.st_ino) <
             std::pair(b->lock_status.st_dev, b->lock_status.st_ino);
    });
    for (Entry* e : order) {
      if (!lock_now(e->lock.get(), e->path)) {
        if (busy != nullptr) *busy = e->path;
        return std::nullopt;  // what was taken goes with `entries`
      }
    }
    // Under the lock: a lock file removed meanwhile, or a name that leads elsewhere now (a link
    // changed), and the whole set is taken again; missing files are made, and every file opened.
    bool moved = false;
    for (Entry& e : entries) {
      if (!still_named(e.lock.get(), e.place.directory(), lock_name(e.place.leaf()))) moved = true;
      Place now = find_place(e.path);
      if (now.path() != e.place.path()) moved = true;
      e.place = std::move(now);
    }
    if (moved) {
      if (attempt < 20) continue;
      if (busy != nullptr) *busy = paths.front();
      return std::nullopt;
    }
    FileLock lock;
    for (Entry& e : entries) {
      Held h;
      h.dir.reset(::fcntl(e.place.directory(), F_DUPFD_CLOEXEC, 0));
      if (!h.dir.valid()) fail_errno(errno, e.path, FileOp::kLock);
      h.name = lock_name(e.place.leaf());
      h.fd = std::move(e.lock);
      lock.held_.push_back(std::move(h));
    }
    std::vector<LockedFile*> opened(entries.size(), nullptr);
    for (std::size_t r = 0; r < paths.size(); ++r) {
      const std::size_t i = entry_of[r];
      if (opened[i] == nullptr) {
        Entry& e = entries[i];
        auto file = std::make_unique<LockedFile>();
        if (e.place.existed()) file->fd = open_writable(e.place, file->status, disk);
        file->place = std::move(e.place);
        // Two lock files of one file (hard links in two directories): one file.
        const auto seen = std::find_if(lock.files_.begin(), lock.files_.end(), [&](const auto& f) {
          return f->exists() && file->exists() && same_file(f->status, file->status);
        });
        if (seen != lock.files_.end()) {
          opened[i] = seen->get();
        } else {
          opened[i] = file.get();
          lock.files_.push_back(std::move(file));
        }
      }
      lock.by_request_.push_back(opened[i]);
    }
    return lock;
  }
}

}  // namespace base
