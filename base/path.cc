#include "base/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace base {

namespace {

// Matches `name` against `pattern`, where only "*" (any run of characters) and "?" (one
// character) are special; every other byte, "[" and the backslash included, stands for itself.
// A leading "." of the name is matched only by a "." in the pattern, as the shell does here.
bool matches(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Let the last "*" take one more character and try again from there.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool file_exists(const std::string& file_name) {
  if (file_name.empty() || file_name.find('\0') != std::string::npos) return false;
  const auto slash = file_name.find_last_of('/');
  const std::string last = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  struct stat st {};
  if (last.find_first_of("*?") == std::string::npos)
    return ::stat(file_name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const std::string dir = slash == std::string::npos ? "" : file_name.substr(0, slash + 1);
  const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()),
                                              ::closedir);
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d.get())) {
    if (!matches(last, e->d_name)) continue;
    const std::string path = dir + e->d_name;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

std::optional<std::string> real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

}  // namespace base
