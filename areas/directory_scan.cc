#include "areas/directory_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include "base/cp437.h"
#include "base/fs/fd.h"
#include "base/path.h"
#include "base/text.h"

// How the walk works: a stack of directories still to read, each read whole and its entries
// sorted by name, so that the output comes in name order. d_type tells most entries apart without
// a stat(); links and file systems that do not fill d_type get one. A directory is known by its
// device and inode, so a link that leads back into the tree is not walked twice.

namespace areas {

namespace {

struct Entry {
  std::string name;
  unsigned char type;
};

// The entries of the directory `path` other than "." and "..", sorted by name; false when it
// cannot be read.
bool read_entries(const std::string& path, std::vector<Entry>& out) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (dir == nullptr) return false;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back({std::string(name), e->d_type});
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

// The path `path` leads to; "" when it leads nowhere.
std::string real_path(const std::string& path) { return base::real_path(path).value_or(""); }

bool inside(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          (root == "/" || path[root.size()] == '/'));
}

// A character no value of a block may hold: Maximus cuts the line at "%" and ";", and a control
// character is no text.
bool cut_or_control(char c) { return base::is_control(c) || c == '%' || c == ';'; }

std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

}  // namespace

TreeScan scan_tree(const std::string& root) {
  TreeScan scan;
  const std::string real_root = real_path(root);
  struct stat st {};
  if (real_root.empty() || ::stat(real_root.c_str(), &st) != 0) {
    scan.error = errno != 0 ? errno : ENOENT;
    return scan;
  }
  if (!S_ISDIR(st.st_mode)) {
    scan.error = ENOTDIR;
    return scan;
  }
  std::set<std::pair<dev_t, ino_t>> visited{{st.st_dev, st.st_ino}};
  // Directories still to read: the path to show, and its name. Pushed in reverse name order, so
  // they come off the stack in name order.
  std::string root_name = std::filesystem::path(root).lexically_normal().filename().string();
  if (root_name.empty() || root_name == "." || root_name == "..") {
    root_name = std::filesystem::path(real_root).filename().string();
  }
  std::vector<std::pair<std::string, std::string>> stack{{with_slash(root), root_name}};
  while (!stack.empty()) {
    auto [path, name] = std::move(stack.back());
    stack.pop_back();
    std::vector<Entry> entries;
    if (!read_entries(path, entries)) {
      ++scan.unreadable;
      continue;
    }
    bool has_file = false;
    std::vector<std::pair<std::string, std::string>> below;
    for (const Entry& e : entries) {
      const std::string entry_path = path + e.name;
      unsigned char type = e.type;
      struct stat est {};
      if (type == DT_LNK || type == DT_UNKNOWN) {
        if (::stat(entry_path.c_str(), &est) != 0) continue;  // a broken link
        type = S_ISDIR(est.st_mode) ? DT_DIR : (S_ISREG(est.st_mode) ? DT_REG : DT_UNKNOWN);
        if (type == DT_DIR && e.type == DT_LNK && !inside(real_path(entry_path), real_root))
          continue;
      }
      if (type == DT_REG) {
        has_file = true;
      } else if (type == DT_DIR) {
        if (e.type == DT_DIR && ::lstat(entry_path.c_str(), &est) != 0) continue;
        if (!visited.insert({est.st_dev, est.st_ino}).second) continue;
        below.emplace_back(entry_path + "/", e.name);
      }
    }
    if (has_file) scan.directories.push_back({path, name});
    for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(std::move(*it));
  }
  return scan;
}

std::string area_name_for(std::string_view directory_name) {
  std::string name;
  for (char ch : base::cp437_from_utf8_or(directory_name, '_')) {
    const auto u = static_cast<unsigned char>(ch);
    if (ch == ' ' || ch == '.' || cut_or_control(ch)) {
      name.push_back('_');
      continue;
    }
    // Lower case, as upstr folds the other way: a-z and the three umlauts.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (u == 0x8E) ch = static_cast<char>(0x84);
    if (u == 0x99) ch = static_cast<char>(0x94);
    if (u == 0x9A) ch = static_cast<char>(0x81);
    name.push_back(ch);
  }
  if (name.empty()) name = "_";
  return name;
}

std::string area_description_for(std::string_view directory_name, std::size_t max) {
  std::string desc = base::cp437_from_utf8_or(directory_name, '_');
  for (char& c : desc) {
    if (cut_or_control(c)) c = '_';
  }
  return desc.substr(0, max);
}

std::string unique_name(const std::string& name, std::set<std::string>& taken) {
  std::string candidate = name;
  for (int n = 2; taken.count(base::upstr(candidate)) != 0; ++n)
    candidate = name + "_" + std::to_string(n);
  taken.insert(base::upstr(candidate));
  return candidate;
}

}  // namespace areas
