#ifndef AREAS_AREA_IMPORT_H_
#define AREAS_AREA_IMPORT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "areas/division_insert.h"
#include "areas/new_area.h"

namespace config {
struct Settings;
}

// Many areas at once: every row gets the checks the form makes (and rows are checked against each
// other), and only when every row passes are they written, each control file in one pass.

namespace areas {

/// One row of an import: the area as the form would have it typed (code page 437), the control
/// file entry it goes to (its OUTPUT_FILE name; empty for the first entry), and its line.
struct ImportRow {
  long line = 0;
  NewArea area;
  std::string file;
};

/// The columns an import table may have; each fills one field of a row.
enum class ImportColumn { kName, kDesc, kDownload, kDivision, kAcs, kUpload, kFilelist, kFile };

/// Every column with its name in the table's header.
inline constexpr std::pair<std::string_view, ImportColumn> kImportColumns[] = {
    {"name", ImportColumn::kName},         {"desc", ImportColumn::kDesc},     {"download", ImportColumn::kDownload},
    {"division", ImportColumn::kDivision}, {"acs", ImportColumn::kAcs},       {"upload", ImportColumn::kUpload},
    {"filelist", ImportColumn::kFilelist}, {"file", ImportColumn::kFile},
};

/// The field of `row` that `column` fills.
std::string& field_of(ImportRow& row, ImportColumn column);

/// A row that cannot be written, and why.
struct RowProblem {
  long line = 0;
  std::string message;  ///< code page 437
};

/// The areas of one control file, in row order, with their blocks.
struct ImportTarget {
  std::string path;  ///< BBSPATH and the entry's file: the control file's name
  std::string file;  ///< the entry's file, as the sysop knows it
  bool insert = false;  ///< into divisions, one rebuild with a backup; else appended in one write
  std::vector<std::size_t> rows;                  ///< indices into the rows
  std::vector<PlacedBlock> blocks;  ///< the block of each as the form writes it, with its division
                                    ///< (empty where blocks are appended)
};

struct ImportPlan {
  std::vector<ImportTarget> targets;
  std::vector<RowProblem> problems;  ///< in line order; any problem means nothing is written
  int read_error = 0;                ///< errno of a control file that could not be read
  std::string unreadable;            ///< that file's name
};

/// What the form fills in for a row (acs, upload path and file list, from the settings where the
/// row leaves them empty) and every check of the form and between rows, the file checks against
/// the control files as they stand now (the caller holds their locks).
ImportPlan plan_import(const config::Settings& settings, std::vector<ImportRow>& rows);

/// Writes what `plan` holds: per control file one rebuild with its backup `backup_name`, or one
/// append. The caller holds the locks. Failures end by the file-error rule.
void write_import(const ImportPlan& plan, const std::string& backup_name);

}  // namespace areas

#endif  // AREAS_AREA_IMPORT_H_
