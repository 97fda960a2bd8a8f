#ifndef BASE_JOURNAL_H_
#define BASE_JOURNAL_H_

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The journal of a transaction (base/transaction.h): what each change does, in enough detail that
// a later run can finish it without anything else, and the places of the journal's own copies.
// It is a file of text lines with the bytes of appends in between, each value's length in front
// of it, and a checksum at the end; a journal that does not read back whole is not used.

namespace base {

/// One recorded change.
struct JournalEntry {
  enum class Kind { kAppend, kReplace, kRewrite };
  Kind kind = Kind::kAppend;
  std::string path;  ///< the file's own path (base/place.h Place::path())
  dev_t dev = 0;     ///< the file that was locked
  ino_t ino = 0;
  // kAppend: the bytes from `from` on (`tail`, up to `old_size`) give way to `data`.
  long long from = 0;
  long long old_size = 0;
  std::string tail;
  std::string data;
  // kReplace and kRewrite: the temporary file with the new content, beside the file.
  std::string temp;
  dev_t temp_dev = 0;
  ino_t temp_ino = 0;
  long long size = 0;  ///< kRewrite: the new content's size
};

struct Journal {
  std::vector<JournalEntry> entries;
  std::vector<std::string> copies;  ///< the paths of the journal's copies, one beside each file
};

/// The journal's bytes, handed to `out` in pieces (the bytes of appends as they are, never
/// copied): memory stays small however much a transaction appends.
void write_journal(const std::vector<std::string>& copies,
                   const std::vector<const JournalEntry*>& entries,
                   const std::function<void(std::string_view)>& out);
/// The same as one string.
std::string encode_journal(const Journal& journal);
/// std::nullopt when `bytes` are not a whole journal.
std::optional<Journal> decode_journal(std::string_view bytes);

}  // namespace base

#endif  // BASE_JOURNAL_H_
