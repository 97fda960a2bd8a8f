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

}  // namespace base

#endif  // BASE_TEST_TEMP_DIR_H_
