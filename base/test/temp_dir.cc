/*
 * TempDir makes a fresh directory under the system temp path, moves the process into it for the
 * test's lifetime, and on destruction moves back and deletes it, so relative names in a test land
 * inside it. The free functions read, write and create files by name in binary mode.
 */
#include "base/test/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace base {

TempDir::TempDir() {
  old_cwd_ = std::filesystem::current_path().string();
  std::string templ = (std::filesystem::temp_directory_path() / "tavrin-test-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ + "/";
  std::filesystem::current_path(templ);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Every call here reports through ec, so the destructor never throws, and the old directory is
  // restored before the tree is removed.
  std::filesystem::current_path(old_cwd_, ec);
  // Make everything removable again (tests take write permission away).
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string read_file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // A file that cannot be opened reads as the text "<missing>" rather than failing.
  if (!in) return "<missing>";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file_bytes(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void touch_file(const std::string& path) {
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  write_file_bytes(path, "x");
}

std::string to_lf(std::string text) {
  // The search resumes at the kept "\n", so "\r\r\n" becomes "\r\n": only the CR directly before
  // each LF is removed.
  for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

}  // namespace base
