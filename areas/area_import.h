#ifndef AREAS_AREA_IMPORT_H_
#define AREAS_AREA_IMPORT_H_

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "areas/model/import_plan.h"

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
}  // namespace areas::model

// Many areas at once: every row gets the checks the form makes (and rows are checked against each
// other), and only when every row passes are they written, each control file in one pass.

namespace areas {

/// The locked control file of each output-file entry (1 to 10; 0 unused): two entries that name
/// one file share it.
using EntryFiles = std::array<base::fs::LockedFile*, 11>;

/// What the form fills in for a row (acs, upload path and file list, from the settings where the
/// row leaves them empty) and every check of the form and between rows, the file checks against
/// the files as they stand now (`files`: locked by the caller), each by the format of its entry
/// (area_format.h). Rows of entries that name one file go to one target.
model::ImportPlan plan_import(const config::Settings& settings, std::vector<model::ImportRow>& rows,
                              const EntryFiles& files);

/// The backup of the n-th control file an import rebuilds (from 0): "tavr.$$$", then "tavr.$$1",
/// "tavr.$$2" and so on up to "tavr.$$9" (a configuration names ten control files at most), so
/// that each keeps its own file's former content.
std::string import_backup_name(std::size_t n);
inline constexpr std::size_t kImportBackups = 10;

/// Prepares what `plan` holds as changes of `transaction`: per file one rebuild with a backup of
/// its own (placed now), or one append. Returns, per target, the backup's path (empty for an
/// append). Failures end by the file-error rule.
std::vector<std::string> prepare_import(const model::ImportPlan& plan,
                                        base::fs::Transaction& transaction, base::fs::Disk& disk);

}  // namespace areas

#endif  // AREAS_AREA_IMPORT_H_
