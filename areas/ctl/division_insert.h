#ifndef AREAS_CTL_DIVISION_INSERT_H_
#define AREAS_CTL_DIVISION_INSERT_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/ctl/division_match.h"
#include "areas/model/backup.h"
#include "areas/model/block_lines.h"
#include "base/fs/fd.h"
#include "base/fs/site.h"

namespace base::fs {
class Disk;
class Transaction;
struct LockedFile;
}  // namespace base::fs
namespace config {
struct Settings;
}
namespace areas::model {
struct NewArea;
}  // namespace areas::model

namespace areas::ctl {

/// Seams for the tests that inject failures at the moments that matter.
struct InsertionHooks {
  /// Runs once the backup and the new content are on disk, before the new content takes the
  /// control file's place.
  std::function<void()> before_replace;
  /// The copies inside the system that the insertion may use; the tests take them away to show
  /// that every way gives the same files.
  base::fs::SystemCopy system_copy = base::fs::SystemCopy::kShareOrCopy;
  /// Runs when the insertion carries every line through this program instead (a file that is
  /// not plain, or no copy inside the system), before it starts doing so.
  std::function<void()> line_by_line;
};

/// The lines Tavrin starts a control file with that does not exist yet (LF line ends); they name
/// no division.
std::string header_text();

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
void prepare_insertion(const std::vector<model::PlacedBlock>& blocks, base::fs::LockedFile& ctl,
                       const std::string& backup_name, base::fs::Transaction& transaction,
                       base::fs::Disk& disk, const InsertionHooks& hooks = {});

}  // namespace areas::ctl

#endif  // AREAS_CTL_DIVISION_INSERT_H_
