#ifndef AREAS_DIVISION_INSERT_H_
#define AREAS_DIVISION_INSERT_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/block_lines.h"
#include "areas/division_match.h"
#include "base/fs/fd.h"
#include "base/fs/place.h"

namespace base::fs {
class Disk;
class Transaction;
struct LockedFile;
}  // namespace base::fs
namespace config {
struct Settings;
}

namespace areas {

struct NewArea;

/// The backup of the control file as it was before the last insertion, in the current directory.
inline constexpr const char* kBackupName = "tavr.$$$";

/// Seams for the tests that inject failures at the moments that matter.
struct InsertionHooks {
  /// Runs once the backup and the new content are on disk, before the new content takes the
  /// control file's place.
  std::function<void()> before_replace;
  /// Runs in a rewrite in place (below) after its first piece is written.
  std::function<void()> during_rewrite;
  /// The copies inside the system that the insertion may use; the tests take them away to show
  /// that every way gives the same files.
  base::fs::SystemCopy system_copy = base::fs::SystemCopy::kShareOrCopy;
  /// Runs when the insertion carries every line through this program instead (a file that is
  /// not plain, or no copy inside the system), before it starts doing so.
  std::function<void()> line_by_line;
  /// The Disk every write goes through (base/fs/disk.h); the system's own when null.
  base::fs::Disk* disk = nullptr;
};

/// A block to insert (its lines without line ends) and where it goes: behind the
/// `occurrence`-th line that opens a division named `division` (areas/division_match.h; the
/// checks find which one a typed answer means), or at the end for an empty `division`.
struct PlacedBlock {
  std::string division;
  BlockLines lines;
  std::size_t occurrence = 1;
};

/// The lines Tavrin starts a control file with that does not exist yet (LF line ends); they name
/// no division.
std::string header_text();

/// The place of the backup `backup_name` of the locked file `ctl`, ready for a new backup to be
/// renamed to it: refused (error 5) when it is `ctl` itself; a second name of `ctl` there is
/// removed, and so are the temporary files killed runs left beside it.
base::fs::Place place_backup(const base::fs::LockedFile& ctl, const std::string& backup_name,
                             base::fs::Disk& disk);

/// Prepares, as a change of `transaction`, the insertion of `blocks` into the locked control file
/// `ctl` (made with Tavrin's header first when it does not exist): each goes behind the line of
/// its division (PlacedBlock), a later one in front of an earlier one behind the same line (as one
/// insertion after the other puts them), and those whose division no line opens (the empty division
/// among them: the top level) go to the end in the order they came: byte for byte what inserting
/// them one by one gives. The backup, the old content with its two closing lines, takes the name
/// `backup_name` now (a link or file of that name is replaced, never written through).
///
/// The backup and the new content are each written under a new name and put on disk first; where
/// the old bytes need no change the system copies them (the backup shares the old file's blocks on
/// file systems with reflinks); the lines are read only up to the division, the bytes behind it
/// only looked at for a 0x1A or a lone CR, which would change in the copies. The new content gets
/// the control file's owner, mode and attributes and takes its place by a rename when the
/// transaction commits. Where it cannot get them all (Tavrin run by another user who writes
/// through the group), or where the control file has more than one name, the new content is
/// copied into the control file itself, which the transaction's journal makes whole as well.
/// Failures end the run by the file-error rule.
void prepare_insertion(const std::vector<PlacedBlock>& blocks, base::fs::LockedFile& ctl,
                       const std::string& backup_name, base::fs::Transaction& transaction,
                       base::fs::Disk& disk, const InsertionHooks& hooks = {});

/// The insertion of `blocks` into the control file `path` on its own: locks it (made with
/// Tavrin's header when missing), prepares and commits.
void insert_blocks_in_divisions(const std::vector<PlacedBlock>& blocks, const std::string& path,
                                const std::string& backup_name = kBackupName,
                                const InsertionHooks& hooks = {});

/// The same for the 3.xx block of `area` into the first division named `area.division` (at the end
/// for the top level, ".").
void insert_area_in_division(const config::Settings& settings, const NewArea& area,
                             const std::string& path, const std::string& backup_name = kBackupName,
                             const InsertionHooks& hooks = {});

}  // namespace areas

#endif  // AREAS_DIVISION_INSERT_H_
