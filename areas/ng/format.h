#ifndef AREAS_NG_FORMAT_H_
#define AREAS_NG_FORMAT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "areas/model/export_row.h"
#include "areas/ng/writer.h"

namespace base::fs {
class Disk;
class Transaction;
struct LockedFile;
}  // namespace base::fs
namespace config {
struct Settings;
}
namespace areas::model {
class AreaFormat;
struct NewArea;
}  // namespace areas::model

// The format of an areas.toml of Maximus NG (areas/model/area_format.h): its areas read by the
// model of the BBS's reader, new [[area]] tables checked and written by areas/ng/writer.h, the file
// replaced whole with the old one kept as the backup.

namespace areas::ng {

struct NgFile;

/// The format of an areas.toml of the installation whose sys_path is `sys_path`, which takes
/// descriptions of up to `longest_description` bytes.
std::unique_ptr<model::AreaFormat> make_ng_format(const config::Settings& settings,
                                                  std::string sys_path,
                                                  std::size_t longest_description);

/// What /import writes into the areas.toml `file` for `rows`: an area per row that is no
/// division row ("." where the division is empty), and a new division for each key the file
/// lacks that a division row names or whose rows carry a description, ACS or display file for it
/// (the first such row gives them: /import has made the rows of one division agree). A row of a
/// key the file lacks without them stays an area of an unknown division, which the checks refuse.
struct NgImport {
  std::vector<NgNewArea> areas;
  std::vector<NgNewDivision> divisions;
};
NgImport ng_import_of(const std::vector<model::ExportRow>& rows, const NgFile& file);

/// The form's answers `area` as a new area of an areas.toml, with what the settings fill in as
/// for a control file: the ACS already given, FILEBASE_PATH in front of a download directory
/// without a root where ADD_FB_PATH asks for it, the configured upload path where the form asks
/// for none.
NgNewArea ng_area_for(const config::Settings& settings, const model::NewArea& area);

/// The whole content of the locked file `file` ("" when it does not exist yet). Failures end the
/// run by the file-error rule.
std::string read_locked(const base::fs::LockedFile& file);

/// Prepares, as a change of `transaction`, the locked file `file` (made empty first when it does
/// not exist) with the new content `text`. The backup, the old content byte for byte (an
/// areas.toml backup gets no closing lines: it stays a file the BBS reads, ready to be put back),
/// takes the name `backup_name` now. The new content is written beside the file with its owner,
/// mode and attributes, put on disk, and takes the file's place by a rename when the transaction
/// commits; the backup is then the old file itself, linked to its name
/// (Transaction::keep_as_backup), where the system allows, else a copy. Where a rename would lose
/// what the file has (another owner, a second name) the new content is copied into the file itself,
/// which the transaction's journal makes whole as well, and the backup is a copy.
void prepare_text_replacement(base::fs::LockedFile& file, const std::string& text,
                              const std::string& backup_name, base::fs::Transaction& transaction,
                              base::fs::Disk& disk);

}  // namespace areas::ng

#endif  // AREAS_NG_FORMAT_H_
