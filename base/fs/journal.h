#ifndef BASE_FS_JOURNAL_H_
#define BASE_FS_JOURNAL_H_

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The journal of a transaction (base/fs/transaction.h): what each change does, in enough detail
// that a later run can finish it without anything else. It is a file of text lines with the bytes
// of appends in between, each value's length in front of it, and a seal at the end: HMAC-SHA-256 of
// everything before it under the key of the user who wrote it (base/fs/journal_key.h). A journal
// whose seal does not fit, or that does not read back whole, is not used: a file that anyone else
// put at its name, or a journal cut short by a crash, cannot make a run do anything.

namespace base::fs {

/// One recorded change.
struct JournalEntry {
  enum class Kind {
    kAppend,   // bytes at the end of the file
    kReplace,  // a new file takes the file's name by a rename
    kRewrite,  // a new content copied into the file itself
    kBackup,   // the old file, linked under a temporary name beside its backup, takes that name
  };
  Kind kind = Kind::kAppend;
  std::string path;  ///< the file's own path (base/fs/site.h Site::path())
  dev_t dev = 0;     ///< the file that was locked
  ino_t ino = 0;
  // kAppend: the bytes from `from` on (`tail`, up to `old_size`) give way to `data`.
  long long from = 0;
  long long old_size = 0;
  std::string tail;
  std::string data;
  // kReplace and kRewrite: the name of the temporary file with the new content, in the file's
  // own directory. kBackup: the temporary name of the old file in the backup's directory.
  std::string temp;
  dev_t temp_dev = 0;
  ino_t temp_ino = 0;
  long long size = 0;  ///< kRewrite: the new content's size
  std::string backup;  ///< kBackup: the backup's own path
};

struct Journal {
  std::vector<JournalEntry> entries;
};

/// The journal's bytes, sealed with `key`, handed to `out` in pieces (the bytes of appends as they
/// are, never copied): memory stays small however much a transaction appends.
void write_journal(const std::vector<const JournalEntry*>& entries, std::string_view key,
                   const std::function<void(std::string_view)>& out);
/// The same as one string.
std::string encode_journal(const Journal& journal, std::string_view key);
/// std::nullopt when `bytes` are not a whole journal sealed with `key`.
std::optional<Journal> decode_journal(std::string_view bytes, std::string_view key);

}  // namespace base::fs

#endif  // BASE_FS_JOURNAL_H_
