#ifndef BASE_FS_TRANSACTION_H_
#define BASE_FS_TRANSACTION_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/fs/fd.h"
#include "base/fs/file_lock.h"
#include "base/fs/temp_file.h"

namespace base::fs {

class Disk;

/// Changes of locked files (base/fs/file_lock.h) that land all together or not at all, also when
/// the process is killed at any moment: appends, replacements by a rename, and rewrites in place.
///
/// Everything that can fail for want of space happens before the first file changes: new content
/// is written and put on disk in temporary files, and the space of appends and rewrites is
/// reserved. Then a journal that records every change is put on disk beside each file, the
/// changes are made, and the journal is removed. A run killed while it makes them leaves the
/// journal behind, and the next run that locks any of the files finishes the changes from it
/// before it does anything else (lock_for_writing below). A change that fails while the changes
/// are made (an error of the device) puts back what was changed, where it can. A single
/// replacement needs no journal: a rename is whole by itself.
class Transaction {
 public:
  explicit Transaction(Disk& disk);
  /// A transaction that was never committed leaves every file as it was and removes its
  /// temporary files.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  /// `data` goes at the offset `from` of `file`, whose bytes from there on (a 0x1A mark and what
  /// follows it, at most a few) are cut first. The disk space is reserved now.
  void append(const LockedFile& file, long long from, std::string data);
  /// `next`, a temporary file beside `file` that holds the new content on disk with the file's
  /// owner, mode and attributes, takes the file's place by a rename.
  void replace(const LockedFile& file, TempFile next);
  /// The same where a rename would lose what the file has besides its bytes (another owner, more
  /// than one name): the new content is copied into the file itself. A copy of the old content
  /// is made beside it first, to put it back should the copy fail.
  void rewrite(const LockedFile& file, TempFile next);
  /// Keeps the old content of `file`, which a replace() of this transaction gives up, as its
  /// backup at `backup_site` without copying it: the file itself is linked under a temporary
  /// name beside the backup now, and takes the backup's name when the changes are made (a journal
  /// records it, so that the backup's name never stays a second name of the file: a transaction
  /// that is not committed, or is taken back, removes the temporary name or the backup's).
  /// False, with nothing done, where it cannot be: another file system, links not allowed to this
  /// user (protected_hardlinks), or the file's own lock, which keeps other runs' clean-up away from
  /// the temporary name, not to be had at once.
  [[nodiscard]] bool keep_as_backup(const LockedFile& file, const Site& backup_site);

  /// Makes every change. Failures end the run by the file-error rule, after what was changed is
  /// put back where it can be (otherwise the journal stays for the next run to finish).
  void commit();

  /// After a commit that failed: true when some change could not be put back, so that the journal
  /// was left for the next run to finish the changes; false when every file is as it was.
  bool left_unfinished() const { return left_unfinished_; }

  /// A step that follows once every change is made and its journal gone (a backup's closing lines,
  /// say): it changes nothing the transaction promises, and a failure there ends the run by the
  /// file-error rule with the changes made.
  void then(std::function<void()> step) { then_.push_back(std::move(step)); }
  /// A step that follows when no file was changed after all (the transaction ends without its
  /// commit, or its commit put everything back): to take back what was prepared beside the files.
  /// It must not fail (best effort).
  void or_else(std::function<void()> step) { or_else_.push_back(std::move(step)); }

  /// For the tests: runs after the first piece of each rewrite and append has been written.
  std::function<void()> after_first_piece;

 private:
  struct Change;
  // A copy of the journal, put beside one of the files.
  struct Written {
    UniqueFd dir;
    std::string name;
    std::string shown;
  };
  void apply(Change& change);
  [[nodiscard]] bool undo(const Change& change);
  [[nodiscard]] bool remove_if_same(const Change& change, const std::string& name) const;
  void write_journals();
  // 0, or the errno of the first copy that could not be removed (its path in `failed`).
  [[nodiscard]] int remove_journals(std::string* failed = nullptr);

  Disk& disk_;
  std::vector<Change> changes_;
  std::vector<Written> journals_;
  std::vector<std::function<void()>> then_;
  std::vector<std::function<void()>> or_else_;
  bool committed_ = false;
  bool left_unfinished_ = false;
};

/// The journal beside `site`'s name: "<name>.tavr-journal".
std::string journal_name(const std::string& leaf);

/// True when a journal of an interrupted write lies beside the file `path`.
bool has_journal(const std::string& path);

/// True when a lock file or temporary files lie beside the file `path` (of a run at work, or of
/// one that was killed).
bool has_leftovers(const std::string& path);

/// A journal found beside a file by a run that only reads it: the write stays as it is for a run
/// that may finish it.
struct PendingWrite {
  std::string journal;  ///< the journal's path
  uid_t owner = 0;      ///< who wrote it, and so who alone can finish it
  /// Empty when it may be a journal of its owner's Tavrin (for the running user's own: sealed
  /// with its key); else why it is none (a link, another file's second name, no seal that fits).
  std::string not_a_journal;
};
/// The journal beside the file `path`, looked at only (opened for reading, never acted on);
/// std::nullopt where there is none or the path leads nowhere.
std::optional<PendingWrite> pending_write(const std::string& path);
/// "a write of Tavrin was interrupted here and is not finished (<journal>): the next run of the
/// area editor or of tavrin /import as <user> finishes it", or for a file that is no journal,
/// what it is and that nothing is done with it.
std::string describe(const PendingWrite& pending);

/// Locks the files `paths` (base/fs/file_lock.h) for writing. Before it hands the lock over it
/// finishes, from its journal, every write of an earlier run that was interrupted at one of the
/// files (taking the locks of all the files that write changed), and removes the temporary files
/// such runs left. A journal is used only when it is the running user's own (a regular file of
/// that user's, mode 0600, one name, opened without following a link) and its seal fits
/// (base/fs/journal.h), and only when every file it changes is one of `run_files` (the files the
/// run's configuration names) or of `paths`; otherwise the run ends with error 5 and a reason,
/// having done nothing with it. A journal that cannot be removed once its write is finished ends
/// the run by the file-error rule.
/// `finished` gets one note per write finished. std::nullopt while another process holds any of
/// the locks.
std::optional<FileLock> lock_for_writing(const std::vector<std::string>& paths,
                                         const std::vector<std::string>& run_files, Disk& disk,
                                         std::string* busy = nullptr,
                                         std::vector<std::string>* finished = nullptr);

/// Finishes the interrupted writes at the files `paths` (the files of the run's configuration;
/// missing files are passed over), where no other process holds their locks; journals and notes
/// as above. Failures end the run by the file-error rule.
void finish_interrupted_writes(const std::vector<std::string>& paths, Disk& disk,
                               std::vector<std::string>* finished = nullptr);

}  // namespace base::fs

#endif  // BASE_FS_TRANSACTION_H_
