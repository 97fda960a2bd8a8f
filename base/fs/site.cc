#include "base/fs/site.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/trust.h"

// How a site is found: the path is taken apart into names, and each is looked up in the
// directory held so far with fstatat(AT_SYMLINK_NOFOLLOW). A directory is opened with O_NOFOLLOW
// (so what is opened is what was looked at, or the open fails), a link is checked against the
// rule and its target's names are put in front of the names still to go, as the kernel does. The
// directory path is kept alongside, for messages and for the journal of interrupted writes.

namespace base::fs {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on links in one lookup

std::vector<std::string> names_of(const std::string& path) {
  std::vector<std::string> names;
  std::string name;
  for (const char c : path) {
    if (c == '/') {
      if (!name.empty()) names.push_back(std::move(name));
      name.clear();
    } else {
      name.push_back(c);
    }
  }
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

std::string parent_of(const std::string& dir) {
  const auto slash = dir.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return dir.substr(0, slash);
}

std::string child_of(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// A directory opened below `at` (as a path: searching it needs no read permission).
UniqueFd open_directory(int at, const std::string& name) {
  return UniqueFd(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::string current_directory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// One directory of the walk: what it is, and who could have put it where it is (base/fs/trust.h).
struct Walked {
  struct stat status {};
  Planters planters;
};

// Planters that prove nothing: a directory whose way from "/" could not be followed.
Planters unknown_planters() {
  Planters p;
  p.anyone = true;
  return p;
}

// The directories from "/" down to the directory `dir`, found by going up through "..": who could
// have put the current directory where it is depends on every one above it. A directory above
// that cannot be searched makes the planters prove nothing.
std::vector<Walked> chain_above(int dir, const std::string& path) {
  std::vector<struct stat> up;
  UniqueFd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  for (int depth = 0; at.valid() && depth < 4096; ++depth) {
    struct stat st {};
    if (::fstat(at.get(), &st) != 0) break;
    if (!up.empty() && st.st_dev == up.back().st_dev && st.st_ino == up.back().st_ino) {
      std::vector<Walked> chain;
      for (auto it = up.rbegin(); it != up.rend(); ++it) {
        chain.push_back(
            {*it, chain.empty() ? Planters{}
                                : planters_below(chain.back().planters, chain.back().status, *it)});
      }
      return chain;
    }
    up.push_back(st);
    at = open_directory(at.get(), "..");
  }
  // The directory itself at least: an unknown status would pass for root's directory.
  struct stat st {};
  if (::fstat(dir, &st) != 0) fail_errno(errno, path, FileOp::kStat);
  return {{st, unknown_planters()}};
}

}  // namespace

// Walks a path to its site; a friend of Site.
struct SiteFinder {
  static Site find(const std::string& path, bool follow_last) {
    Site site;
    site.named_ = path;
    const uid_t runner = ::geteuid();
    const bool absolute = !path.empty() && path[0] == '/';
    UniqueFd dir(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) fail_errno(errno, path, FileOp::kStat);
    std::string dir_path = absolute ? "/" : current_directory();
    std::vector<Walked> chain = chain_above(dir.get(), path);

    std::deque<std::string> pending;
    for (std::string& n : names_of(path)) pending.push_back(std::move(n));
    if (pending.empty()) fail_file(5, FileOp::kStat, path, "not a file name");
    int links = 0;
    while (!pending.empty()) {
      std::string name = std::move(pending.front());
      pending.pop_front();
      const bool last = pending.empty();
      if (name == "." && !last) continue;
      if ((name == "." || name == "..") && last)
        fail_file(5, FileOp::kStat, path, "a directory, not a file");
      if (name == "..") {
        dir = open_directory(dir.get(), "..");
        if (!dir.valid()) fail_errno(errno, path, FileOp::kStat);
        dir_path = parent_of(dir_path);
        if (chain.size() > 1) {
          chain.pop_back();
        } else {
          chain = chain_above(dir.get(), path);
        }
        continue;
      }
      struct stat st {};
      if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int e = errno;
        if (e == ENOENT && last) {
          site.leaf_ = std::move(name);
          break;
        }
        fail_errno(e, path, FileOp::kStat);
      }
      if (S_ISLNK(st.st_mode) && (follow_last || !last)) {
        const std::string link = child_of(dir_path, name);
        if (!may_follow_link(st.st_uid, chain.back().status, chain.back().planters, runner)) {
          fail_file(5, FileOp::kStat, path,
                    "the link " + link + " belongs to " + user_named(st.st_uid) +
                        (st.st_uid == chain.back().status.st_uid
                             ? ", the owner of a folder that others could have put there,"
                             : ",") +
                        " who may not lead Tavrin's writes elsewhere - not followed");
        }
        if (++links > kMaxLinks) fail_errno(ELOOP, path, FileOp::kStat);
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlinkat(dir.get(), name.c_str(), target.data(), target.size());
        if (n < 0) fail_errno(errno, path, FileOp::kStat);
        const std::string to(target.data(), static_cast<std::size_t>(n));
        if (!to.empty() && to[0] == '/') {
          dir = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
          if (!dir.valid()) fail_errno(errno, path, FileOp::kStat);
          dir_path = "/";
          chain = chain_above(dir.get(), path);
        }
        std::vector<std::string> names = names_of(to);
        if (names.empty()) fail_errno(ENOENT, path, FileOp::kStat);
        for (auto it = names.rbegin(); it != names.rend(); ++it) pending.push_front(*it);
        continue;
      }
      if (last) {
        site.leaf_ = std::move(name);
        site.existed_ = true;
        site.status_ = st;
        break;
      }
      if (!S_ISDIR(st.st_mode)) fail_errno(ENOTDIR, path, FileOp::kStat);
      dir = open_directory(dir.get(), name);
      if (!dir.valid()) fail_errno(errno, path, FileOp::kStat);
      // What was opened, not what was looked at: a rename in between changes nothing.
      struct stat opened {};
      if (::fstat(dir.get(), &opened) != 0) fail_errno(errno, path, FileOp::kStat);
      chain.push_back({opened, planters_below(chain.back().planters, chain.back().status, opened)});
      dir_path = child_of(dir_path, name);
    }
    // The directory that holds the file, opened so that it can also be synced; where it may only
    // be searched, as a path.
    UniqueFd readable(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    site.directory_ = readable.valid() ? std::move(readable) : std::move(dir);
    site.directory_path_ = std::move(dir_path);
    site.directory_status_ = chain.back().status;
    site.directory_trusted_ = planted_by(chain.back().planters, chain.back().status.st_uid, runner);
    return site;
  }
};

std::string Site::path() const { return child_of(directory_path_, leaf_); }

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Site find_site(const std::string& path, bool follow_last) {
  return SiteFinder::find(path, follow_last);
}

std::string user_named(uid_t uid) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  std::string out = "uid " + std::to_string(uid);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
    out = std::string("user ") + found->pw_name + " (" + out + ")";
  }
  return out;
}

bool write_protected(mode_t mode) { return (mode & 0222) == 0; }

UniqueFd open_regular(const Site& site, int flags, struct stat& status, Disk& disk) {
  // O_NONBLOCK: a FIFO put at the name would block the open until a reader came.
  UniqueFd fd(
      disk.open_at(site.directory(), site.leaf(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0));
  if (!fd.valid()) {
    const int e = errno;
    if (e == ELOOP)
      fail_file(5, FileOp::kOpenAppend, site.named(), "a link was put at its name - not followed");
    if (e == ENXIO) fail_file(5, FileOp::kOpenAppend, site.named(), "not a regular file");
    fail_errno(e, site.named(),
               (flags & O_ACCMODE) == O_RDONLY ? FileOp::kOpenRead : FileOp::kOpenAppend);
  }
  if (::fstat(fd.get(), &status) != 0) fail_errno(errno, site.named(), FileOp::kStat);
  if (!S_ISREG(status.st_mode)) {
    fail_file(5, FileOp::kOpenAppend, site.named(),
              S_ISDIR(status.st_mode) ? "a directory, not a file" : "not a regular file");
  }
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
    fail_errno(errno, site.named(), FileOp::kOpenAppend);
  return fd;
}

// --- Reading the files of the BBS
//
// A check run as root (cron's /verify) must not become a way to read what another user may not:
// the site is found by the same walk as a write's, and what is opened is checked on the
// descriptor. O_NONBLOCK keeps a FIFO planted in time from holding the open (a reader's open of a
// FIFO waits for a writer); a device or FIFO seen by the walk is not opened at all.

namespace {

RuntimeError read_failure(int number, const std::string& path, int errno_value,
                          std::string reason) {
  RuntimeError failure;
  failure.number = number;
  failure.op = FileOp::kOpenRead;
  failure.location = location_of(failure.op);
  failure.path = path;
  failure.errno_value = errno_value;
  failure.reason = std::move(reason);
  return failure;
}

RuntimeError errno_failure(int errno_value, const std::string& path) {
  return failure_of(errno_value, path, FileOp::kOpenRead);
}

// What is not a regular file: EISDIR for a directory (the system's own word), else a reason.
RuntimeError not_regular(mode_t mode, const std::string& path) {
  if (S_ISDIR(mode)) return errno_failure(EISDIR, path);
  return read_failure(5, path, 0, "not a regular file");
}

// "1 GiB", "64 MiB", or bytes.
std::string size_named(long long bytes) {
  constexpr long long kMiB = 1LL << 20;
  if (bytes % (1024 * kMiB) == 0) return std::to_string(bytes / (1024 * kMiB)) + " GiB";
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

RuntimeError too_large(long long size, long long max_size, const std::string& path) {
  return read_failure(5, path, 0,
                      std::to_string(size) + " bytes, more than the " + size_named(max_size) +
                          " Tavrin reads of such a file - not read");
}

}  // namespace

FileToRead open_to_read(const std::string& path, long long max_size) {
  FileToRead file;
  Site site;
  try {
    site = find_site(path);
  } catch (RuntimeError& e) {
    // A link refused or a directory missing on the way: the same number and cause, as a failure
    // to open the file to read.
    file.failure = read_failure(e.number, e.path, e.errno_value, std::move(e.reason));
    return file;
  }
  if (!site.existed()) {
    file.failure = errno_failure(ENOENT, path);
    return file;
  }
  if (!S_ISREG(site.status().st_mode)) {
    file.failure = not_regular(site.status().st_mode, path);
    return file;
  }
  file.fd = UniqueFd(::openat(site.directory(), site.leaf().c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.fd.valid()) {
    const int e = errno;
    if (e == ELOOP) {
      file.failure = read_failure(5, path, 0, "a link was put at its name - not followed");
    } else if (e == ENXIO) {
      file.failure = read_failure(5, path, 0, "not a regular file");
    } else {
      file.failure = errno_failure(e, path);
    }
    return file;
  }
  const auto blocking = [&] {
    const int fl = ::fcntl(file.fd.get(), F_GETFL);
    return fl >= 0 && ::fcntl(file.fd.get(), F_SETFL, fl & ~O_NONBLOCK) == 0;
  };
  if (::fstat(file.fd.get(), &file.status) != 0 || !blocking()) {
    file.failure = errno_failure(errno, path);
  } else if (!S_ISREG(file.status.st_mode)) {
    file.failure = not_regular(file.status.st_mode, path);
  } else if (file.status.st_size > max_size) {
    file.failure = too_large(file.status.st_size, max_size, path);
  }
  if (file.failure) file.fd.reset();
  return file;
}

RuntimeError failure_of(int errno_value, const std::string& path, FileOp op) {
  RuntimeError failure;
  failure.number = error_number(errno_value, path);
  failure.op = op;
  failure.location = location_of(op);
  failure.path = path;
  failure.errno_value = errno_value;
  return failure;
}

std::string cause_of(const RuntimeError& failure) {
  return failure.errno_value != 0 ? std::strerror(failure.errno_value) : failure.reason;
}

std::optional<RuntimeError> read_whole_file(const std::string& path, std::string& out,
                                            long long max_size) {
  FileToRead file = open_to_read(path, max_size);
  if (file.failure) return file.failure;
  const std::size_t start = out.size();
  out.reserve(start + static_cast<std::size_t>(file.status.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure_of(errno, path, FileOp::kRead);
    if (n == 0) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(n));
    if (static_cast<long long>(out.size() - start) > max_size)
      return too_large(static_cast<long long>(out.size() - start), max_size, path);
  }
}

}  // namespace base::fs
