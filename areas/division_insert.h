#ifndef AREAS_DIVISION_INSERT_H_
#define AREAS_DIVISION_INSERT_H_

#include <functional>
#include <unordered_map>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "base/fd.h"

namespace config {
struct Settings;
}

namespace areas {

struct NewArea;

/// The backup of the control file as it was before the last insertion, in the current directory.
inline constexpr const char* kBackupName = "tavr.$$$";

/// The name text of a division line: what follows FILEDIVISIONBEGIN (any case, at character 1 or
/// 2) and the one character after it; std::nullopt when `line` is no division line.
std::optional<std::string_view> division_name_text(std::string_view line);

/// The typed divisions of many new areas, to find quickly which of them a division line opens:
/// every prefix of the line's name text is looked up once, however many divisions there are.
class DivisionIndex {
 public:
  explicit DivisionIndex(const std::vector<std::string>& divisions);
  /// The indices (ascending) of the divisions that `line` opens (its first 255 characters are
  /// looked at, the part a line string has always held); empty for any other line.
  std::vector<std::size_t> opened_by(std::string_view line) const;

 private:
  std::unordered_map<std::string, std::vector<std::size_t>> by_folded_;
  std::size_t longest_ = 0;
};

/// Seams for the tests that inject failures at the moments that matter.
struct InsertionHooks {
  /// Runs once the backup and the new content are on disk, before the new content takes the
  /// control file's place.
  std::function<void()> before_replace;
  /// Runs in a rewrite in place (below) after its first piece is written.
  std::function<void()> during_rewrite;
  /// The copies inside the system that the insertion may use; the tests take them away to show
  /// that every way gives the same files.
  base::SystemCopy system_copy = base::SystemCopy::kShareOrCopy;
  /// Runs when the insertion carries every line through this program instead (a file that is
  /// not plain, or no copy inside the system), before it starts doing so.
  std::function<void()> line_by_line;
};

/// A block to insert (its lines without line ends) and the division it goes into.
struct PlacedBlock {
  std::string division;
  std::vector<std::string> lines;
};

/// Puts the 3.xx block of `area` directly behind the first line that opens `area.division` in the
/// control file `path` (at the end when there is none; a missing file is first created with
/// Tavrin's header), and keeps the old content in `backup_name` with its two closing lines.
///
/// The backup and the new content are each written under a new name and put on disk first; where
/// the old bytes need no change the system copies them (the backup shares the old file's blocks on
/// file systems with reflinks); the lines are read only up to the division, the bytes behind it
/// only looked at for a 0x1A or a lone CR, which would change in the copies. The backup, on
/// disk, then takes its name by a rename (a link or file of that name is replaced, never written
/// through), and the new content takes the control file's place by a rename, which the system
/// performs whole: the control file holds its whole old or its whole new content, whatever
/// happens. Only when the new file cannot be given the control file's owner and group (Tavrin run
/// by another user who writes through the group) is the new content copied into the control file
/// itself, so that the BBS keeps its own file: a full disk is found before anything is
/// overwritten, and a failure during the copy puts the old content back from the backup, but a
/// power cut in the middle leaves the control file mixed; the backup, already on disk, then holds
/// the old content. Failures end the run by the file-error rule.
void insert_area_in_division(const config::Settings& settings, const NewArea& area,
                             const std::string& path, const std::string& backup_name = kBackupName,
                             const InsertionHooks& hooks = {});

/// The same for several blocks in one rebuild with one backup: each goes behind the first line
/// that opens its division, a later one in front of an earlier one behind the same line (as one
/// insertion after the other puts them), and those whose division no line opens go to the end in
/// the order they came. The result is byte for byte that of inserting them one by one.
void insert_blocks_in_divisions(const std::vector<PlacedBlock>& blocks, const std::string& path,
                                const std::string& backup_name = kBackupName, const InsertionHooks& hooks = {});

}  // namespace areas

#endif  // AREAS_DIVISION_INSERT_H_
