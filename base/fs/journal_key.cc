#include "base/fs/journal_key.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/site.h"

namespace base::fs {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr const char* kFolders[] = {".local", "state", "tavrin"};
constexpr const char* kKeyName = "journal.key";

std::string home_from_database() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr)
    return {};
  return pw.pw_dir != nullptr ? pw.pw_dir : "";
}

// True when `st` is a directory of the runner's alone: nobody else may add, rename or remove
// names in it.
bool private_directory(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// The home directory to keep the key below, held open: the first of the user database's and
// $HOME that is the runner's own and that nobody else could have put where it is.
std::optional<Site> home() {
  std::vector<std::string> candidates = {home_from_database()};
  if (const char* env = std::getenv("HOME"); env != nullptr) candidates.emplace_back(env);
  for (const std::string& h : candidates) {
    if (h.empty() || h[0] != '/') continue;
    try {
      Site p = find_site(h + "/" + kFolders[0], false);
      if (private_directory(p.directory_status()) && p.directory_trusted()) return p;
    } catch (const RuntimeError&) {
    }
  }
  return std::nullopt;
}

[[noreturn]] void no_home_for_key(const std::string& where, const std::string& why) {
  fail_file(5, FileOp::kCreate, where,
            why +
                " - Tavrin keeps the key that seals its journals there, and needs a home "
                "directory of its user's own that no one else may write");
}

// The key in `dir`; made there when missing and `make` allows, else std::nullopt.
std::optional<std::string> read_key(int dir, const std::string& path, bool make) {
  for (int tries = 0;; ++tries) {
    UniqueFd fd(::openat(dir, kKeyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.valid()) {
      struct stat st {};
      if (::fstat(fd.get(), &st) != 0) fail_errno(errno, path, FileOp::kStat);
      if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
          (st.st_mode & 077) != 0 || st.st_size != static_cast<off_t>(kKeyBytes)) {
        no_home_for_key(path, "not a key of this user's alone (a file of " +
                                  std::to_string(kKeyBytes) + " bytes, mode 0600, one name)");
      }
      std::string key;
      const ReadResult read =
          read_pieces(fd.get(), 0, kKeyBytes, kKeyBytes, [&](std::string_view b, long long) {
            key.append(b);
            return true;
          });
      if (!read.ok()) fail_errno(read.needed_all(), path, FileOp::kRead);
      return key;
    }
    if (errno != ENOENT) {
      if (errno == ELOOP || errno == ENXIO) no_home_for_key(path, "not a regular file");
      fail_errno(errno, path, FileOp::kOpenRead);
    }
    if (!make) return std::nullopt;
    if (tries > 3) fail_errno(ENOENT, path, FileOp::kOpenRead);
    // Made whole or not at all: written unnamed, put on disk, then linked to its name. Another run
    // of the same user may link its own first; then that one is read.
    UniqueFd made(::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!made.valid()) fail_errno(errno, path, FileOp::kCreate);
    std::string key(kKeyBytes, '\0');
    for (std::size_t got = 0; got < key.size();) {
      const ssize_t n = ::getrandom(key.data() + got, key.size() - got, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail_errno(errno, path, FileOp::kCreate);
      got += static_cast<std::size_t>(n);
    }
    if (const int e = write_all(made.get(), key); e != 0) fail_errno(e, path, FileOp::kWrite);
    if (::fsync(made.get()) != 0) fail_errno(errno, path, FileOp::kSync);
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", made.get());
    if (::linkat(AT_FDCWD, proc, dir, kKeyName, AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      fail_errno(errno, path, FileOp::kCreate);
    }
    if (::fsync(dir) != 0 && errno != EINVAL) fail_errno(errno, path, FileOp::kSync);
    return key;
  }
}

std::string load() {
  const std::optional<Site> h = home();
  if (!h) no_home_for_key("~/.local/state/tavrin", "no home directory of this user's own");
  UniqueFd dir(::fcntl(h->directory(), F_DUPFD_CLOEXEC, 0));
  std::string path = h->directory_path();
  for (const char* folder : kFolders) {
    path += std::string("/") + folder;
    if (::mkdirat(dir.get(), folder, 0700) != 0 && errno != EEXIST)
      fail_errno(errno, path, FileOp::kCreate);
    UniqueFd next(::openat(dir.get(), folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      if (errno == ELOOP || errno == ENOTDIR) no_home_for_key(path, "not a directory");
      fail_errno(errno, path, FileOp::kOpenRead);
    }
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) fail_errno(errno, path, FileOp::kStat);
    if (!private_directory(st)) no_home_for_key(path, "a directory that others may write or own");
    dir = std::move(next);
  }
  return *read_key(dir.get(), path + "/" + kKeyName, true);
}

}  // namespace

const std::string& journal_key() {
  // Kept for the process, per user: a process that becomes another user (a test's child) gets
  // that user's key, never the one it had before.
  static std::string key;
  static uid_t key_of = static_cast<uid_t>(-1);
  if (key.empty() || key_of != ::geteuid()) {
    key = load();
    key_of = ::geteuid();
  }
  return key;
}

std::optional<std::string> existing_journal_key() {
  try {
    const std::optional<Site> h = home();
    if (!h) return std::nullopt;
    UniqueFd dir(::fcntl(h->directory(), F_DUPFD_CLOEXEC, 0));
    for (const char* folder : kFolders) {
      UniqueFd next(::openat(dir.get(), folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (!next.valid() || ::fstat(next.get(), &st) != 0 || !private_directory(st))
        return std::nullopt;
      dir = std::move(next);
    }
    return read_key(dir.get(), h->directory_path() + "/.local/state/tavrin/" + kKeyName, false);
  } catch (const RuntimeError&) {
    return std::nullopt;
  }
}

}  // namespace base::fs
