#ifndef AREAS_CTL_BLOCK_WRITER_H_
#define AREAS_CTL_BLOCK_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
struct PlacedBlock;
}  // namespace areas::model

namespace areas::ctl {

/// What a value line of a block holds.
enum class BlockValue {
  kAcs,
  kDesc,
  kDownload,
  kFilelist,
  kUpload,
  kType,
  kBarricade,
  kMenu,
  kOverride,
  kApp
};

/// The value lines of the block `settings` and `area` make, in block order: what each holds and
/// its value as written (the download path by download_path of areas/model/new_area.h, the
/// configured upload path where the form asks for none; a filelist line only where it asks for
/// one). An area as a BBS has it (NewArea::as_is) gets its own values alone, a line only for a
/// value it has. Then what the form never asks: Type, Barricade, MenuName, each Override and App.
std::vector<std::pair<BlockValue, std::string>> block_values(const config::Settings& settings,
                                                             const model::NewArea& area);

/// Where values start on a block's value lines (14 characters of keyword column in 3.xx, 15 in
/// 2.xx), and how long the opening keyword with its blank is ("FileArea " or "Area ").
std::size_t value_column(bool max2);
std::size_t open_length(bool max2);

/// The lines of the Maximus 3.xx block of `area` ("FileArea " ... "End FileArea", then an empty
/// line), without line ends. Lines are never cut at 255 characters.
std::vector<std::string> filearea_block(const config::Settings& settings,
                                        const model::NewArea& area);
/// The lines of the Maximus 2.xx block ("Area " ... "End Area", then an empty line).
std::vector<std::string> area_block(const config::Settings& settings, const model::NewArea& area);
/// The block of `area` for the Maximus version of `settings`.
std::vector<std::string> block_for(const config::Settings& settings, const model::NewArea& area);

/// Prepares, as a change of `transaction`, `lines` appended as a block at the end of the locked
/// control file `file` (made empty first when it does not exist), in the file's own line ends
/// (base/line_writer.h plan_append: a 0x1A at the end is cut, a last line without its line end gets
/// one). The transaction makes the append whole or not at all, also under a kill.
void prepare_append(base::fs::LockedFile& file, const std::vector<std::string>& lines,
                    base::fs::Transaction& transaction, base::fs::Disk& disk);

/// The same for the lines of several blocks, one after the other.
void prepare_append(base::fs::LockedFile& file, const std::vector<model::PlacedBlock>& blocks,
                    base::fs::Transaction& transaction, base::fs::Disk& disk);

}  // namespace areas::ctl

#endif  // AREAS_CTL_BLOCK_WRITER_H_
