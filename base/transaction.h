#ifndef BASE_TRANSACTION_H_
#define BASE_TRANSACTION_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "base/temp_file.h"

namespace base {

class Disk;

/// Changes of locked files (base/file_lock.h) that land all together or not at all, also when the
/// process is killed at any moment: appends, replacements by a rename, and rewrites in place.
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
  void apply(Change& change);
  bool undo(const Change& change);
  void write_journals();
  void remove_journals();

  Disk* disk_;
  std::vector<Change> changes_;
  std::vector<std::pair<Place, std::string>> journals_;  // where the journal's copies went
  std::vector<std::function<void()>> then_;
  std::vector<std::function<void()>> or_else_;
  bool committed_ = false;
  bool left_unfinished_ = false;
};

/// The journal beside `place`'s name: "<name>.tavr-journal".
std::string journal_name(const std::string& leaf);

/// True when a journal of an interrupted write lies beside the file `path`.
bool has_journal(const std::string& path);

/// True when a lock file or temporary files lie beside the file `path` (of a run at work, or of
/// one that was killed).
bool has_leftovers(const std::string& path);

/// Locks the files `paths` (base/file_lock.h) for writing. Before it hands the lock over it
/// finishes, from its journal, every write of an earlier run that was interrupted at one of the
/// files (taking the locks of all the files that write changed), and removes the temporary files
/// such runs left. A journal is used only when root, the user running Tavrin or the directory's
/// owner wrote it, and only when every file it changes is one of `run_files` (the files the run's
/// configuration names) or of `paths`; otherwise the run ends with error 5 and a reason.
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

}  // namespace base

#endif  // BASE_TRANSACTION_H_
