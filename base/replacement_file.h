#ifndef BASE_REPLACEMENT_FILE_H_
#define BASE_REPLACEMENT_FILE_H_

#include <string>

#include "base/text_file.h"

namespace base {

/// A text file that takes the place of `target` only once it is whole: written under a new,
/// unique name in `target`'s directory (made exclusively, so no link or file there is followed or
/// overwritten), put on disk, then renamed over `target`. Whatever happens before the rename (a
/// full disk, a killed process, a power cut), `target` holds its old content; afterwards its new
/// one. A link at `target` is replaced as a name, its own target untouched. When the file never
/// takes the place, its temporary name is removed again. Failures end the run by the file-error
/// rule.
class ReplacementFile {
 public:
  ReplacementFile(std::string target, LineEnd style);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  /// The file to write; open for writing until place().
  TextFile& file() { return file_; }
  /// The temporary name.
  const std::string& name() const { return file_.name(); }

  /// Writes the content out and waits until it is on disk; the file stays open.
  void sync() { file_.sync(); }
  /// Closes the file, renames it over the target and puts the rename itself on disk.
  void place();

 private:
  std::string target_;
  TextFile file_;
  bool placed_ = false;
};

}  // namespace base

#endif  // BASE_REPLACEMENT_FILE_H_
