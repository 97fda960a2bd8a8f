#ifndef BASE_FS_TEMP_FILE_H_
#define BASE_FS_TEMP_FILE_H_

#include <functional>
#include <string>

#include "base/fs/fd.h"

namespace base::fs {

class Disk;
class Site;

/// A new file beside the name of `site`, called "<name>.tavr-XXXXXX", where Tavrin builds what
/// will take that name (a new control file, a backup, a journal). It is made exclusively (no file
/// or link there is ever opened), and it is locked from before it has a name until its descriptor
/// is closed: a temporary file that nobody holds locked belongs to a run that died, and the next
/// run removes it (remove_stale_temps). Its name is removed when the object goes, unless it was
/// given away (renamed into place, or kept for a journal). Failures end the run by the file-error
/// rule.
class TempFile {
 public:
  TempFile(const Site& site, Disk& disk, mode_t mode = 0600);
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;

  int fd() const { return fd_.get(); }
  /// The directory that holds it (a descriptor of its own).
  int directory() const { return dir_.get(); }
  /// Its name in that directory, and its whole path for messages and journals.
  const std::string& name() const { return name_; }
  std::string path() const { return dir_path_ + (dir_path_ == "/" ? "" : "/") + name_; }

  /// Whether the file's content is on disk already when it is published.
  enum class Content { kToSync, kOnDisk };
  /// Gives the file the name `to` in the directory `to_dir`, whole and lasting: its content goes
  /// on disk (unless it is kOnDisk already), it takes the name by a rename, which replaces what
  /// was there without writing through it, and the directory goes on disk, so that after a crash
  /// the name holds the whole new file or what it held before, never a part. From the rename on
  /// the name is no longer this object's to remove. Failures end the run by the file-error rule:
  /// of the file and its rename naming `shown`, of the directory naming `directory_shown`.
  void publish(int to_dir, const std::string& to, const std::string& shown,
               const std::string& directory_shown, Content content = Content::kToSync);
  /// The same at the name of `site`, its directory named by its path.
  void publish(const Site& site, const std::string& shown, Content content = Content::kToSync);

  /// The name now belongs to someone else (the file was renamed into place): it is not removed.
  void give_away() { owned_name_ = false; }
  /// Closes the descriptor, which also lets go of the lock; the name stays as it is.
  void close();

 private:
  Disk* disk_;
  UniqueFd dir_;
  std::string dir_path_;
  std::string name_;
  UniqueFd fd_;
  bool owned_name_ = true;
};

/// The second half of publishing: the file at the name `from` in `from_dir` takes the name `to`
/// in `to_dir` by a rename, and `to_dir` goes on disk. `renamed` runs as soon as the name is
/// taken, before the directory is synced. Failures end the run by the file-error rule: the rename
/// naming `shown`, the directory `directory_shown`.
void publish_name(Disk& disk, int from_dir, const std::string& from, int to_dir,
                  const std::string& to, const std::string& shown,
                  const std::string& directory_shown, const std::function<void()>& renamed = {});

/// Takes an exclusive lock of the open file `fd` that lasts until every descriptor of this
/// opening is closed (the end of the process included), against every other opening of the file:
/// true, or false when another opening holds a lock on it now. Needs `fd` open for writing, so
/// only a process that could write the file can hold it. Errors end the run by the file-error rule
/// (`name` names the file).
[[nodiscard]] bool lock_now(int fd, const std::string& name);

/// True when any opening holds a lock on the open file `fd` now (it may be open for reading only).
[[nodiscard]] bool locked_by_anyone(int fd);

/// Removes the temporary files "<name>.tavr-XXXXXX" of the name of `site` that no run holds
/// locked: what runs killed in the middle of a write left behind. They are never opened for
/// writing; their names go, nothing else. A removal the system refuses for a reason other than
/// permission ends the run by the file-error rule.
void remove_stale_temps(const Site& site, Disk& disk);

/// A new name for a temporary file of `leaf`: "<leaf>.tavr-" and six random letters or digits.
std::string temp_name_of(const std::string& leaf);

/// True when temporary files of the name of `site` lie beside it.
bool has_temps(const Site& site);

/// True when `name` is "<leaf>.tavr-" and six letters or digits.
bool is_temp_name_of(const std::string& name, const std::string& leaf);

}  // namespace base::fs

#endif  // BASE_FS_TEMP_FILE_H_
