#ifndef BASE_PATH_H_
#define BASE_PATH_H_

#include <optional>
#include <string>

// Names of files as the system has them.

namespace base {

/// True when `file_name` names an ordinary file (a regular file; a symbolic link counts by what
/// it points to). "*" and "?" in the last part are patterns, which do not match a leading ".".
/// The empty name, a missing directory and an invalid name give false. Never fails.
bool file_exists(const std::string& file_name);

/// The absolute path that `path` leads to, with links, "." and ".." resolved; std::nullopt, with
/// errno saying why, when it leads nowhere.
std::optional<std::string> real_path(const std::string& path);

}  // namespace base

#endif  // BASE_PATH_H_
