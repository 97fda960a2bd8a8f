#ifndef BASE_FS_SITE_H_
#define BASE_FS_SITE_H_

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/fs/fd.h"
#include "base/fs/file_error.h"

namespace base::fs {

class Disk;

/// The site of a file that Tavrin writes: its directory, held open, and its name in that
/// directory. It is found by following the path one name at a time, so the directory held is the
/// one that was checked, whatever is renamed or linked on the way afterwards; every file made,
/// opened, renamed or removed there goes through the held directory.
///
/// The rule for links (base/fs/trust.h), the one the kernel's protected_symlinks applies in shared
/// directories: a symbolic link is followed only when it belongs to root, to the user running
/// Tavrin, or to the owner of the directory that holds it, and that owner counts only where no one
/// else could have put the directory there (every directory above it, from "/", writable by
/// trusted users and that owner alone). In a BBS directory that the BBS's group may write, anyone
/// else's link, or a folder of theirs renamed into the path, could lead a root run onto any file of
/// the system.
class Site {
 public:
  Site() = default;
  Site(Site&&) = default;
  Site& operator=(Site&&) = default;

  /// The path as the sysop named it, for messages.
  const std::string& named() const { return named_; }
  /// The file's own path: the directory's path without links, "/", and the name.
  std::string path() const;
  const std::string& directory_path() const { return directory_path_; }
  const std::string& leaf() const { return leaf_; }
  /// The directory, open (for reading where the system allows it, else as a path only).
  int directory() const { return directory_.get(); }
  /// True when a file (of any kind) stood at the name when the site was found.
  bool existed() const { return existed_; }
  /// What stood there, looked at without following a link.
  const struct stat& status() const { return status_; }
  /// The directory as it was opened, and whether nobody but trusted users and its owner could
  /// have put it where it is (base/fs/trust.h planted_by).
  const struct stat& directory_status() const { return directory_status_; }
  bool directory_trusted() const { return directory_trusted_; }

 private:
  friend struct SiteFinder;
  std::string named_;
  std::string directory_path_;
  std::string leaf_;
  UniqueFd directory_;
  bool existed_ = false;
  struct stat status_ {};
  struct stat directory_status_ {};
  bool directory_trusted_ = false;
};

/// The directory part of `path`: "." for a bare name, "/" for a name in the root.
std::string directory_of(const std::string& path);

/// Finds the site of `path` under the rule for links. With `follow_last` a link at the last
/// name is followed like the others (a file written through it); without, the last name stays
/// what it is (a name that is replaced by a rename, like the backup's). Ends the run by the
/// file-error rule when a directory on the way is missing or cannot be searched, and with error 5
/// when a link is refused, its reason naming the link and its owner.
Site find_site(const std::string& path, bool follow_last = true);

/// The owner of a link that the rule refuses, as the refusal names it: "user bob (uid 1001)".
std::string user_named(uid_t uid);

/// Opens the regular file at `site` with `flags` (O_RDONLY or O_RDWR; a link at its name is not
/// followed) and hands back the descriptor and what it is. Ends the run with error 5 when the name
/// holds anything but a regular file (a directory, a device, a FIFO, a link swapped in since the
/// site was found); a device or FIFO is never opened in a way that could block or act on it.
UniqueFd open_regular(const Site& site, int flags, struct stat& status, Disk& disk);

/// True when no write bit of `mode` is set: the sysop has write-protected the file, and Tavrin
/// refuses it even where the system would let it write (as root).
bool write_protected(mode_t mode);

// --- Reading the files of the BBS

/// The largest control file, and configuration file, that Tavrin reads: 1 GiB. A control file of
/// even a huge BBS is a few megabytes; anything larger is refused before a byte is read.
inline constexpr long long kMaxControlFileSize = 1LL << 30;

/// A file of the BBS opened to be read, or why it was not: `failure` is the error the file-error
/// rule gives it (opening to read), for a plain mode to name and a screen to end the run with.
struct FileToRead {
  UniqueFd fd;                          ///< open, blocking, at its start; invalid on a failure
  struct stat status {};                ///< what the descriptor is (a regular file)
  std::optional<RuntimeError> failure;  ///< set exactly when `fd` is invalid
};

/// Opens the file `path` to be read under the rule Tavrin writes by, so that a file another user
/// planted makes a check read nothing this user could not: the site is found by find_site (the
/// rule for links), the name opened inside the directory held without following a link put there
/// since, and without blocking. Refuses a directory (EISDIR), anything else but a regular file
/// (a FIFO, a device, a socket; one the walk sees is not even opened) and a file of more than
/// `max_size` bytes, each with error 5 and its reason. Never ends the run.
FileToRead open_to_read(const std::string& path, long long max_size);

/// The failure fail_errno (base/fs/file_error.h) would end the run with, as a value.
RuntimeError failure_of(int errno_value, const std::string& path, FileOp op);

/// The cause of `failure` as its cause line words it: the system's text for its errno, or
/// Tavrin's own reason.
std::string cause_of(const RuntimeError& failure);

/// Reads the whole file `path`, opened by open_to_read, into `out` (appending). Returns the
/// failure, if any; a file that grows past `max_size` bytes while it is read is refused too, so
/// that memory stays bounded whatever stands at the name.
std::optional<RuntimeError> read_whole_file(const std::string& path, std::string& out,
                                            long long max_size);

}  // namespace base::fs

#endif  // BASE_FS_SITE_H_
