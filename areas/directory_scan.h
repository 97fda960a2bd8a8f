#ifndef AREAS_DIRECTORY_SCAN_H_
#define AREAS_DIRECTORY_SCAN_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

// The directories of a tree that could become file areas, and the names such areas would get.

namespace areas {

/// A directory that holds at least one regular file.
struct FileDirectory {
  std::string path;  ///< the root as given, then the directories below it, with a trailing "/"
  std::string name;  ///< its own name, as the file system has it
};

/// What a walk of a tree found.
struct TreeScan {
  std::vector<FileDirectory> directories;  ///< in name order, each before the ones below it
  int error = 0;                           ///< errno when the root itself cannot be read
  long unreadable = 0;                     ///< directories below it that could not be read
};

/// Walks the tree below `root` (the root included), in name order. A link to a directory is
/// followed only when it leads to a directory inside the tree, and every directory is visited
/// once. A link to a file counts as a file.
TreeScan scan_tree(const std::string& root);

/// An area name made from a directory's own name (UTF-8, as the file system shows it): lower case,
/// one word, in code page 437, every character Maximus refuses or cuts at ("." "%" ";" and
/// blanks), and every one code page 437 has no form for, replaced by "_". Never empty.
std::string area_name_for(std::string_view directory_name);

/// A description made from a directory's own name: in code page 437, every character Maximus cuts
/// at ("%" ";"), every control character and every one code page 437 has no form for replaced by
/// "_", cut at `max` characters.
std::string area_description_for(std::string_view directory_name, std::size_t max);

/// `name`, or `name` with "_2", "_3" ... behind it: the first that is not in `taken` (names
/// folded with base::upstr). The result is added to `taken`.
std::string unique_name(const std::string& name, std::set<std::string>& taken);

}  // namespace areas

#endif  // AREAS_DIRECTORY_SCAN_H_
