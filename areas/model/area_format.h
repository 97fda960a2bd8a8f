#ifndef AREAS_MODEL_AREA_FORMAT_H_
#define AREAS_MODEL_AREA_FORMAT_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/model/listing.h"
#include "base/fs/file_error.h"
#include "config/settings.h"

namespace base::fs {
class Disk;
class Transaction;
struct LockedFile;
}  // namespace base::fs

// What an output file's format does for the editor, /import, the listings and /scan: its reader,
// checks and writer. A 2.xx or 3.xx control file gets its blocks appended (or, with FD-SUPPORT YES
// under 3.xx, inserted behind the line of their division with a backup: areas/ctl/); an
// areas.toml of Maximus NG gets its [[area]] tables inserted as text, the file replaced whole with
// a backup (areas/ng/). Which one an entry calls for is decided in areas/area_format.h alone.

namespace areas::model {

struct NewArea;
struct ImportRow;
struct ImportTarget;
struct ImportPlan;

/// What the checks against the file found for a new area: the reason to refuse it, or where it
/// goes and the full name the BBS will know it by.
struct FileCheck {
  std::optional<std::string> refusal;
  std::string full_name;  ///< code page 437, as the screen shows it ("games.new")
  /// A control file's division line behind which the block goes: the n-th line that opens a
  /// division of this name (areas/model/block_lines.h PlacedBlock); "" for the end of the file.
  std::string division;
  std::size_t occurrence = 0;
};

class AreaFormat {
 public:
  virtual ~AreaFormat() = default;

  virtual config::Syntax syntax() const = 0;

  // --- Reading

  /// Hands each area of the file `path` to `on_area` in the BBS's order with its running number
  /// and the name a listing shows (code page 437). A file that exists but cannot be read, or
  /// that base::fs::open_to_read refuses, ends the run by the file-error rule.
  virtual Listing list_areas(
      const std::string& path,
      const std::function<void(short number, const std::string& name)>& on_area) const = 0;

  /// The areas the file `path` holds, for /scan: each full name and last name part (code page
  /// 437), each download path as written and as the BBS reads it. Returns the failure to read it
  /// (errno ENOENT for a missing file), if any; it is read as the checks read (base/fs/site.h).
  virtual std::optional<base::fs::RuntimeError> read_known(
      const std::string& path, const std::function<void(const std::string& name)>& on_name,
      const std::function<void(const std::string& download)>& on_download) const = 0;

  /// The check of a download directory found on disk (the file system's bytes), as a row of
  /// /import gives it: the path the BBS gets; and the longest description a value may have.
  virtual std::optional<std::string> check_download(const std::string& download) const = 0;
  virtual std::size_t longest_description() const = 0;

  // --- The form

  /// True when the form asks for the division of each area.
  virtual bool asks_division() const = 0;
  /// False when no area can be written at all (division support with Maximus 2.xx): every area
  /// is refused as incomplete.
  virtual bool takes_areas() const = 0;
  /// The checks of `area` that need no file.
  virtual std::optional<std::string> check_fields(const NewArea& area) const = 0;
  /// The checks against the locked file `file` (shown in reasons as `shown`), as it stands now.
  virtual FileCheck check_in_file(const NewArea& area, const base::fs::LockedFile& file,
                                  const std::string& shown) const = 0;
  /// Prepares the change that writes `area` into `file` as a change of `transaction`, where
  /// `checked` says (the checks passed under the same lock). Failures end the run by the
  /// file-error rule.
  virtual void prepare(const NewArea& area, const FileCheck& checked, base::fs::LockedFile& file,
                       base::fs::Transaction& transaction, base::fs::Disk& disk) const = 0;

  // --- /import

  /// True when the rows of this file keep the table's UTF-8 texts (no code page 437).
  virtual bool keeps_utf8() const = 0;
  /// The checks of one row on its own (its ACS already filled in).
  virtual std::optional<std::string> check_row(const ImportRow& row) const = 0;
  /// Adds what is to be written for `row`, which passed check_row, to `target`.
  virtual void add_row(const ImportRow& row, ImportTarget& target) const = 0;
  /// The checks of the rows of `target` against its locked file and each other, as problems of
  /// `plan`; what is to be written goes into `target`.
  virtual void plan_target(const std::vector<ImportRow>& rows, ImportTarget& target,
                           ImportPlan& plan) const = 0;
  /// Prepares what `target` holds as a change of `transaction`; `backup_name` for a file that is
  /// replaced with a backup. Returns the backup's path, or "" where nothing was backed up.
  virtual std::string prepare_target(const ImportTarget& target, const std::string& backup_name,
                                     base::fs::Transaction& transaction,
                                     base::fs::Disk& disk) const = 0;
  /// True when prepare_target keeps a backup (it takes one of the backup names).
  virtual bool backs_up(const ImportTarget& target) const = 0;
};

}  // namespace areas::model

#endif  // AREAS_MODEL_AREA_FORMAT_H_
