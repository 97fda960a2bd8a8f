/*
 * Helpers for an area's answers: splitting a delimited list into trimmed values and joining them
 * back, telling whether a path starts at a root, and putting the file base in front of a download
 * path.
 */
#include "areas/model/new_area.h"

#include "config/settings.h"

namespace areas::model {

std::vector<std::string_view> list_values(std::string_view list, char separator) {
  std::vector<std::string_view> values;
  while (!list.empty()) {
    // A blank separator splits at spaces and at tabs, so "CD\tSlow  Staged" gives CD, Slow and
    // Staged, and the empty piece between the two blanks is dropped.
    const std::size_t end = separator == ' ' ? list.find_first_of(" \t") : list.find(separator);
    const std::string_view value = base::trim_blanks(list.substr(0, end));
    if (!value.empty()) values.push_back(value);
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return values;
}

std::string joined(const std::vector<std::string_view>& values, char separator) {
  std::string out;
  for (const std::string_view v : values) {
    if (!out.empty()) out += separator;
    out += v;
  }
  return out;
}

bool is_rooted(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string download_path(const config::Settings& settings, std::string_view download) {
  // Plain concatenation with no separator added: a file base of "/files/" and a download of
  // "games" give "/files/games", while "C:\dl" stays as it is.
  return settings.add_fb_path && !is_rooted(download)
             ? settings.filebase_path + std::string(download)
             : std::string(download);
}

}  // namespace areas::model
