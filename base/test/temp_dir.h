#ifndef BASE_TEST_TEMP_DIR_H_
#define BASE_TEST_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace base {

/// A fresh directory that becomes the current directory for its lifetime; removed afterwards
/// with everything in it, and the old current directory restored.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// The directory's absolute path, ending with "/".
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_cwd_;
};

/// The whole content of `name` as bytes; "<missing>" when it cannot be read.
std::string read_file_bytes(const std::string& name);
/// Creates or replaces `name` with exactly `bytes`.
void write_file_bytes(const std::string& name, std::string_view bytes);
/// Creates `path` with one byte in it, and the directories above it that are missing.
void touch_file(const std::string& path);

/// `text` with every CR LF turned into LF: a control file as Linux keeps it.
std::string to_lf(std::string text);

}  // namespace base

#endif  // BASE_TEST_TEMP_DIR_H_
