#include "base/fs/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/temp_file.h"
#include "base/fs/trust.h"

namespace base::fs {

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

// Writes `content` beside the name of `site`, puts it on disk and links it to the name: the file
// appears whole or not at all. False when a file of that name appeared meanwhile.
bool link_whole_file(const Site& site, const std::string& content, Disk& disk) {
  TempFile temp(site, disk);
  if (const int e = disk.write(temp.fd(), content); e != 0)
    fail_errno(e, site.named(), FileOp::kWrite);
  if (const int e = disk.set_mode(temp.fd(), new_file_mode()); e != 0)
    fail_errno(e, site.named(), FileOp::kSetOwner);
  if (const int e = disk.sync(temp.fd()); e != 0) fail_errno(e, site.named(), FileOp::kSync);
  const int e = disk.link_fd(temp.fd(), site.directory(), site.leaf());
  if (e == EEXIST) return false;
  if (e != 0) fail_errno(e, site.named(), FileOp::kCreate);
  if (const int s = disk.sync_directory(site.directory()); s != 0)
    fail_errno(s, site.directory_path(), FileOp::kSync);
  return true;
}

}  // namespace

bool make_new_file(const std::string& path, const std::string& content, Disk& disk) {
  const Site site = find_site(path);
  if (!site.existed()) return link_whole_file(site, content, disk);
  if (!S_ISREG(site.status().st_mode)) {
    fail_file(5, FileOp::kCreate, path,
              S_ISDIR(site.status().st_mode) ? "a directory, not a file" : "not a regular file");
  }
  return false;
}

void make_missing(LockedFile& file, const std::string& content, Disk& disk) {
  if (file.exists()) return;
  // Under the lock no other run makes it; another program may have.
  link_whole_file(file.site, content, disk);
  file.site = find_site(file.site.named());
  file.fd = open_writable(file.site, file.status, disk);
}

UniqueFd open_writable(const Site& site, struct stat& status, Disk& disk) {
  UniqueFd fd = open_regular(site, O_RDWR, status, disk);
  if (write_protected(status.st_mode)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    fail_file(5, FileOp::kOpenAppend, site.named(),
              std::string("write-protected (mode ") + mode + ") - Tavrin leaves it as it is");
  }
  return fd;
}

std::string lock_name(const std::string& leaf) { return leaf + ".tavr-lock"; }

namespace {

// Only the write permissions of `mode`: whoever may write the file may open its lock file for
// writing, and nobody but root may open it for reading (a read lock would hold writers off).
mode_t lock_mode(mode_t mode) { return mode & 0222; }

// The ACL a new lock file gets so that everyone the file lets write may open it, and nobody else:
// the file's own entries (or, without any, its permission bits) with only their write permission
// left. The file's group gets its entry by id where the lock file's own group is another one (a
// directory without the setgid bit, a user who may not give the lock file that group).
std::string lock_acl(const struct stat& file, const AccessAcl& file_acl, gid_t lock_group) {
  std::vector<AccessAcl::Entry> entries;
  unsigned mask = 7;
  for (const auto& e : file_acl.entries) {
    if (e.tag == AccessAcl::kMask) mask = e.perm;
  }
  const unsigned group_perm =
      file_acl.entries.empty() ? (file.st_mode >> 3) & 7 : 0;  // without an ACL: the mode's bits
  entries.push_back({AccessAcl::kUserObj, (file.st_mode >> 6) & 2, 0});
  entries.push_back({AccessAcl::kOther, file.st_mode & 2, 0});
  bool named = false;
  const auto add_group = [&](unsigned id, unsigned perm) {
    if (id == lock_group) {
      entries.push_back({AccessAcl::kGroupObj, perm & 2, 0});
    } else {
      entries.push_back({AccessAcl::kGroup, perm & 2, id});
      named = true;
    }
  };
  if (file_acl.entries.empty()) {
    add_group(file.st_gid, group_perm);
  } else {
    for (const auto& e : file_acl.entries) {
      if (e.tag == AccessAcl::kUser) {
        entries.push_back({AccessAcl::kUser, e.perm & mask & 2, e.id});
        named = true;
      } else if (e.tag == AccessAcl::kGroupObj) {
        add_group(file.st_gid, e.perm & mask);
      } else if (e.tag == AccessAcl::kGroup) {
        add_group(e.id, e.perm & mask);
      }
    }
  }
  const bool has_group_obj =
      std::any_of(entries.begin(), entries.end(),
                  [](const AccessAcl::Entry& e) { return e.tag == AccessAcl::kGroupObj; });
  if (!has_group_obj) entries.push_back({AccessAcl::kGroupObj, 0, 0});
  if (named) entries.push_back({AccessAcl::kMask, 2, 0});
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return std::pair(a.tag, a.id) < std::pair(b.tag, b.id);
  });
  std::string out("\x02\0\0\0", 4);
  const auto put16 = [&](unsigned v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
  };
  for (const auto& e : entries) {
    put16(e.tag);
    put16(e.perm);
    const unsigned id =
        e.tag == AccessAcl::kUser || e.tag == AccessAcl::kGroup ? e.id : 0xffffffffu;
    put16(id & 0xffff);
    put16(id >> 16);
  }
  return out;
}

// True when the user who made the lock file `lock` could write the file `file` (its status and
// ACL): a lock of anyone else's would hold off the writers of a file its maker cannot write.
bool maker_may_write(const struct stat& lock, const struct stat& file, const AccessAcl& acl) {
  bool known = false;
  std::vector<gid_t> groups = groups_of(lock.st_uid, &known);
  // An account the user database does not know: the group its file got is all that tells.
  if (!known) groups = {lock.st_gid};
  return could_write(lock.st_uid, groups, file, acl);
}

// True when some process holds a lock on the file `dev`, `ino` now, by /proc/locks: for a lock
// file this run may not open. Where that cannot be read, it is taken as held.
bool held_by_anyone(dev_t dev, ino_t ino) {
  const UniqueFd fd(::open("/proc/locks", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return true;
  std::string text;
  if (read_pieces(fd.get(), 0, 1 << 26, 1 << 16, [&](std::string_view b, long long) {
        text.append(b);
        return true;
      }).error != 0) {
    return true;
  }
  char want[64];
  std::snprintf(want, sizeof want, " %02x:%02x:%lu ", major(dev), minor(dev),
                static_cast<unsigned long>(ino));
  return text.find(want) != std::string::npos;
}

// Removes the lock file `name` that stands in the way (not what a writer of the file made, or left
// behind by one that is gone): its name only, whatever it is.
void remove_lock_file(int dir, const std::string& name, const std::string& shown, Disk& disk) {
  if (const int e = disk.unlink_at(dir, name); e != 0 && e != ENOENT)
    fail_errno(e, shown, FileOp::kRemove);
}

// The lock file beside `site`, open for writing; std::nullopt when one is there that this run may
// not open and another process holds (a writer whose lock file Tavrin cannot share). A lock file
// is used only when it is what a run of someone who may write the file made: a regular file with
// one name and no read permission, made by such a user. Anything else at its name (a link, a
// second name of another file, one made by a user who may not write the file) is removed and a
// new one made: a lock file is never written to, nor its mode changed, unless this run made it.
std::optional<UniqueFd> open_lock_file(const Site& site, Disk& disk) {
  const std::string name = lock_name(site.leaf());
  const std::string shown = site.directory_path() + "/" + name;
  // What decides who may hold the lock: the file, or where it is still missing, its directory.
  struct stat file {};
  AccessAcl acl;
  const bool file_there =
      site.existed() &&
      ::fstatat(site.directory(), site.leaf().c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(file.st_mode);
  if (file_there) {
    const UniqueFd readable(::openat(site.directory(), site.leaf().c_str(),
                                     O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (readable.valid()) acl = access_acl_of(readable.get());
  } else {
    file = site.directory_status();
  }
  for (int tries = 0; tries < 16; ++tries) {
    UniqueFd fd(disk.open_at(site.directory(), name,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0200));
    if (fd.valid()) {
      // Made now: the file's owner and group where the system lets this run give them, only the
      // file's write permissions, and an ACL that lets in every writer of the file.
      struct stat made {};
      if (file_there) {
        const bool root = ::geteuid() == 0;
        const int e =
            disk.set_owner(fd.get(), root ? file.st_uid : static_cast<uid_t>(-1), file.st_gid);
        // A user may give a file only a group of its own; the ACL below lets the group in then.
        if (e != 0 && (root || e != EPERM)) fail_errno(e, shown, FileOp::kSetOwner);
      }
      if (const int e =
              disk.set_mode(fd.get(), lock_mode(file_there ? file.st_mode : new_file_mode()));
          e != 0) {
        fail_errno(e, shown, FileOp::kSetOwner);
      }
      if (::fstat(fd.get(), &made) != 0) fail_errno(errno, shown, FileOp::kStat);
      if (file_there && (!acl.entries.empty() || made.st_gid != file.st_gid)) {
        const std::string bytes = lock_acl(file, acl, made.st_gid);
        if (::fsetxattr(fd.get(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) != 0 &&
            errno != EOPNOTSUPP && errno != ENOTSUP) {
          fail_errno(errno, shown, FileOp::kSetOwner);
        }
      }
      return fd;
    }
    if (errno != EEXIST) fail_errno(errno, shown, FileOp::kCreate);
    fd.reset(
        disk.open_at(site.directory(), name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
    struct stat st {};
    if (!fd.valid()) {
      const int e = errno;
      if (e == ENOENT) continue;  // gone meanwhile
      if (e == ELOOP || e == ENXIO) {
        remove_lock_file(site.directory(), name, shown, disk);  // a link, or a FIFO
        continue;
      }
      if (e != EACCES && e != EPERM) fail_errno(e, shown, FileOp::kLock);
      // A lock file this run may not open: another writer's, held now or left by a run that died.
      if (::fstatat(site.directory(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const bool trusted =
          S_ISREG(st.st_mode) && st.st_nlink == 1 && maker_may_write(st, file, acl);
      if (trusted && held_by_anyone(st.st_dev, st.st_ino)) return std::nullopt;
      remove_lock_file(site.directory(), name, shown, disk);
      continue;
    }
    if (::fstat(fd.get(), &st) != 0) fail_errno(errno, shown, FileOp::kStat);
    if (S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & 0444) == 0 &&
        maker_may_write(st, file, acl)) {
      return fd;
    }
    fd.reset();
    remove_lock_file(site.directory(), name, shown, disk);
  }
  fail_file(5, FileOp::kLock, shown, "the lock file keeps being put back by another process");
}

struct Entry {
  std::string path;
  Site site;
  HeldLock lock;
  struct stat lock_status {};
};

// True when the lock file's name still leads to the locked file `fd`: a run that let go of it may
// have removed it, and a lock of a removed file excludes nobody.
bool still_named(int fd, int dir, const char* name) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The lock files this process holds, for the signal handlers of the plain modes: a fixed table,
// read and changed without allocation.
constexpr int kMaxHeld = 64;
struct Registered {
  int fd = -1;
  int dir = -1;
  char name[256] = {};
};
Registered g_held[kMaxHeld];

}  // namespace

HeldLock::HeldLock(UniqueFd fd, int dir, std::string name)
    : fd_(std::move(fd)), dir_(::fcntl(dir, F_DUPFD_CLOEXEC, 0)), name_(std::move(name)) {
  if (!dir_.valid()) fail_errno(errno, name_, FileOp::kLock);
}

HeldLock::HeldLock(HeldLock&& other) noexcept
    : fd_(std::move(other.fd_)),
      dir_(std::move(other.dir_)),
      name_(std::move(other.name_)),
      locked_(other.locked_) {
  other.locked_ = false;
  if (locked_) {
    for (Registered& r : g_held) {
      if (r.fd == fd_.get()) r.dir = dir_.get();
    }
  }
}

void HeldLock::mark_locked() {
  locked_ = true;
  if (name_.size() >= sizeof g_held[0].name) return;
  for (Registered& r : g_held) {
    if (r.fd < 0) {
      std::memcpy(r.name, name_.c_str(), name_.size() + 1);
      r.dir = dir_.get();
      r.fd = fd_.get();
      return;
    }
  }
}

HeldLock::~HeldLock() {
  if (!locked_) return;
  for (Registered& r : g_held) {
    if (r.fd == fd_.get()) r.fd = -1;
  }
  // Removed while it is still locked and still this lock's file: a run that comes next makes a
  // new one.
  if (still_named(fd_.get(), dir_.get(), name_.c_str())) {
    [[maybe_unused]] const int gone = ::unlinkat(dir_.get(), name_.c_str(), 0);
  }
}

void remove_held_lock_files() noexcept {
  for (Registered& r : g_held) {
    if (r.fd >= 0 && still_named(r.fd, r.dir, r.name)) {
      [[maybe_unused]] const int gone = ::unlinkat(r.dir, r.name, 0);
    }
  }
}

FileLock::~FileLock() = default;

std::optional<FileLock> FileLock::try_lock(const std::vector<std::string>& paths, Disk& disk,
                                           std::string* busy) {
  for (int attempt = 0;; ++attempt) {
    // The lock files first, each once, locked in a fixed order; all or nothing.
    std::vector<Entry> entries;
    std::vector<std::size_t> entry_of;  // per request
    for (const std::string& path : paths) {
      Entry e;
      e.path = path;
      e.site = find_site(path);
      // A device, a FIFO or a directory is never written: refused before anything is made beside
      // it.
      if (e.site.existed() && !S_ISREG(e.site.status().st_mode)) {
        fail_file(
            5, FileOp::kOpenAppend, path,
            S_ISDIR(e.site.status().st_mode) ? "a directory, not a file" : "not a regular file");
      }
      std::optional<UniqueFd> lock_fd = open_lock_file(e.site, disk);
      if (!lock_fd) {
        if (busy != nullptr) *busy = path;
        return std::nullopt;
      }
      e.lock = HeldLock(std::move(*lock_fd), e.site.directory(), lock_name(e.site.leaf()));
      if (::fstat(e.lock.fd(), &e.lock_status) != 0) fail_errno(errno, path, FileOp::kStat);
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
      if (!lock_now(e->lock.fd(), e->path)) {
        if (busy != nullptr) *busy = e->path;
        return std::nullopt;  // what was taken goes with `entries`
      }
      e->lock.mark_locked();
    }
    // Under the lock: a lock file removed meanwhile, or a name that leads elsewhere now (a link
    // changed), and the whole set is taken again; missing files are made, and every file opened.
    bool moved = false;
    for (Entry& e : entries) {
      if (!still_named(e.lock.fd(), e.site.directory(), lock_name(e.site.leaf()).c_str()))
        moved = true;
      Site now = find_site(e.path);
      if (now.path() != e.site.path()) moved = true;
      e.site = std::move(now);
    }
    if (moved) {
      if (attempt < 20) continue;
      if (busy != nullptr) *busy = paths.front();
      return std::nullopt;
    }
    FileLock lock;
    for (Entry& e : entries) lock.held_.push_back(std::move(e.lock));
    std::vector<LockedFile*> opened(entries.size(), nullptr);
    for (std::size_t r = 0; r < paths.size(); ++r) {
      const std::size_t i = entry_of[r];
      if (opened[i] == nullptr) {
        Entry& e = entries[i];
        auto file = std::make_unique<LockedFile>();
        if (e.site.existed()) file->fd = open_writable(e.site, file->status, disk);
        file->site = std::move(e.site);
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

}  // namespace base::fs
