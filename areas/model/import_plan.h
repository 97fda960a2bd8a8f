#ifndef AREAS_MODEL_IMPORT_PLAN_H_
#define AREAS_MODEL_IMPORT_PLAN_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "areas/model/block_lines.h"
#include "areas/model/new_area.h"

namespace base::fs {
struct LockedFile;
}  // namespace base::fs

// The rows of /import and what is planned for them, as the formats (areas/model/area_format.h)
// check and write them.

namespace areas::model {

class AreaFormat;

/// What a row of an import makes: a new area, as the form would have it typed (the settings fill
/// in what it leaves empty); an area as a BBS has it (a row of /export: every value as it stands);
/// or a division, with no area.
enum class RowKind { kNew, kArea, kDivision };

/// The kind the column "kind" names: "" (a new area), "area" or "division", in any case, blanks
/// around it not counted; std::nullopt for any other text.
std::optional<RowKind> row_kind(std::string_view text);

/// One row of an import: the area as the form would have it typed (texts code page 437, or the
/// table's UTF-8 where `utf8` says so: rows for an areas.toml; paths the file system's bytes), the
/// output-file entry it goes to (its OUTPUT_FILE name; empty for the first entry), and its line.
/// The description, ACS and display file of its division make a division the file does not have
/// yet.
struct ImportRow {
  long line = 0;
  NewArea area;
  std::string file;
  std::string division_desc;
  std::string division_acs;
  std::string division_display;
  std::string kind_text;  ///< the column "kind" as written
  RowKind kind = RowKind::kNew;
  bool utf8 = false;
};

/// True when `row` gives its division a description, ACS or display file (or is a division row):
/// what a division the file lacks is made from.
bool gives_division(const ImportRow& row);

/// The columns an import table may have; each fills one field of a row.
enum class ImportColumn {
  kName,
  kDesc,
  kDownload,
  kDivision,
  kAcs,
  kUpload,
  kFilelist,
  kFile,
  kTypes,
  kBarricade,
  kMenu,
  kOverride,
  kApp,
  kDivisionDesc,
  kDivisionAcs,
  kDivisionDisplay,
  kKind,
};

/// Every column with its name in the table's header.
inline constexpr std::pair<std::string_view, ImportColumn> kImportColumns[] = {
    {"name", ImportColumn::kName},
    {"desc", ImportColumn::kDesc},
    {"download", ImportColumn::kDownload},
    {"division", ImportColumn::kDivision},
    {"acs", ImportColumn::kAcs},
    {"upload", ImportColumn::kUpload},
    {"filelist", ImportColumn::kFilelist},
    {"file", ImportColumn::kFile},
    {"types", ImportColumn::kTypes},
    {"barricade", ImportColumn::kBarricade},
    {"menu", ImportColumn::kMenu},
    {"override", ImportColumn::kOverride},
    {"app", ImportColumn::kApp},
    {"division_desc", ImportColumn::kDivisionDesc},
    {"division_acs", ImportColumn::kDivisionAcs},
    {"division_display", ImportColumn::kDivisionDisplay},
    {"kind", ImportColumn::kKind},
};

/// True for a column that holds a path (download, upload, file list, barricade, a division's
/// display file, the control file's name): the file system's bytes in the table and in the file
/// alike, never made code page 437 text. False for a name no column has.
bool holds_path(ImportColumn column);
bool holds_path(std::string_view column);

/// The field of `row` that `column` fills.
std::string& field_of(ImportRow& row, ImportColumn column);
const std::string& field_of(const ImportRow& row, ImportColumn column);

/// The value of `column` as a row keeps it, from the table's UTF-8 text `text`: a path (download,
/// upload, file list, barricade, a division's display file, the control file's name) unchanged,
/// the file system's bytes, as /scan found them; any other text in code page 437, as the form
/// would have it typed. std::nullopt when code page 437 has no form for such a text (or it is no
/// UTF-8).
std::optional<std::string> field_from_table(ImportColumn column, std::string_view text);

/// A row that cannot be written, and why.
struct RowProblem {
  long line = 0;
  std::string message;  ///< code page 437
};

/// The areas of one output file, in row order, with what is to be written.
struct ImportTarget {
  const AreaFormat* format = nullptr;   ///< the file's format (format_for)
  base::fs::LockedFile* ctl = nullptr;  ///< the file, locked
  std::string path;                     ///< BBSPATH and the entry's file: the control file's name
  std::string file;     ///< the entry's file, as the sysop knows it, shown in code page 437
  bool insert = false;  ///< into divisions, one rebuild with a backup; else appended in one write
  std::vector<std::size_t> rows;           ///< indices into the rows of areas
  std::vector<std::size_t> division_rows;  ///< indices into the rows of divisions alone
  std::vector<PlacedBlock> blocks;  ///< the block of each as the form writes it, with its division
                                    ///< (empty where blocks are appended)
  std::string text;                 ///< an areas.toml: its new content
  /// The full name the BBS will know each row's area by, in row order (UTF-8, as /import prints
  /// it; "" for a division row): filled once the rows passed every check.
  std::vector<std::string> full_names;
  /// The divisions the import makes, each by its full name (UTF-8) with the line of the first row
  /// that gives it, in the order they are made.
  std::vector<std::pair<long, std::string>> new_divisions;
};

struct ImportPlan {
  std::vector<std::shared_ptr<const AreaFormat>> formats;  ///< those the targets use
  std::vector<ImportTarget> targets;
  std::vector<RowProblem> problems;  ///< in line order; any problem means nothing is written
  /// What the file an area goes to cannot hold (an Override in an areas.toml), per area: the rest
  /// of the area is written, and the run names each and ends with exit code 1.
  std::vector<RowProblem> left_out;
  int read_error = 0;      ///< errno of a control file that could not be read
  std::string unreadable;  ///< that file's name
};

}  // namespace areas::model

#endif  // AREAS_MODEL_IMPORT_PLAN_H_
