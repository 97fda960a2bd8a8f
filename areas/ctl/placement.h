#ifndef AREAS_CTL_PLACEMENT_H_
#define AREAS_CTL_PLACEMENT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs/fd.h"

namespace base {
class LineReader;
class LineWriter;
}  // namespace base
namespace areas::model {
struct PlacedBlock;
}  // namespace areas::model

namespace areas::ctl {

/// Where blocks go in a control file: behind the line of each block's division (PlacedBlock), a
/// later block in front of an earlier one behind the same line (as one insertion after the other
/// puts them), the rest at the end in the order they came. One plan, found in one reading of the
/// lines, serves both ways of writing the new file (below).
struct PlacementPlan {
  struct Point {
    long long offset;                 ///< behind the division line, in the file read
    std::vector<std::size_t> blocks;  ///< the blocks written there, in that order
  };
  std::vector<Point> points;  ///< in file order
  /// Every line read copies unchanged by its bytes: each ended by the file's line end, no lone
  /// CR in a CR LF file, no 0x1A, the file as long as when it was opened.
  bool plain = true;
  long long end = 0;  ///< behind the last line read
  /// What the last line lacks of its line end, when `end` is the file's end (plain files only).
  std::string_view completion;
};

/// Reads the lines of `ctl` from its start until every block is placed or the file ends (or, with
/// `stop_when_not_plain`, a line is found that does not copy unchanged). `size` is the file's
/// size when it was opened.
PlacementPlan plan_placement(base::LineReader& ctl, const std::vector<model::PlacedBlock>& list,
                             long long size, bool stop_when_not_plain = false);

/// The plan of the control file `ctl` (open from its start, `size` bytes, lines split by its first
/// line end) where the file is plain: every byte of it copies as reading its lines in its own
/// style (its last line end, base/line_end.h) gives, up to and behind the division lines;
/// std::nullopt otherwise. `completion` says what its last line lacks.
std::optional<PlacementPlan> plan_plain(base::LineReader& ctl, long long size,
                                        const std::vector<model::PlacedBlock>& blocks);

/// The backup's copy of the plain control file `ctl` (open from its start, `size` bytes) and the
/// plan, with what the file's last line lacks: copied by the system where it can. std::nullopt
/// when the system cannot copy into `backup` or the file is not plain through to its end (its
/// lines then go line by line); `backup` may then hold anything.
std::optional<PlacementPlan> copy_backup(base::LineReader& ctl, long long size,
                                         base::LineWriter& backup,
                                         const std::vector<model::PlacedBlock>& blocks,
                                         base::fs::SystemCopy allowed);

/// The new file from the plan by bytes: the old bytes between the points copied (by the system
/// where it can), the blocks at their points, the rest at the end. For plain files.
void write_by_bytes(const PlacementPlan& plan, const base::LineReader& ctl, long long size,
                    base::LineWriter& next, const std::vector<model::PlacedBlock>& blocks,
                    base::fs::SystemCopy allowed);

/// The new file and the backup from the plan line by line: `ctl` is read from its start in the
/// style the plan was made in; runs of lines that need no change move in one piece, a line that
/// does (a lone CR, a line longer than the buffer, the last line without its end) in pieces of
/// bounded size, each written whole to both files.
void write_by_lines(const PlacementPlan& plan, base::LineReader& ctl, base::LineWriter& backup,
                    base::LineWriter& next, const std::vector<model::PlacedBlock>& blocks);

}  // namespace areas::ctl

#endif  // AREAS_CTL_PLACEMENT_H_
