#ifndef AREAS_NG_WRITER_H_
#define AREAS_NG_WRITER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/ng/tables.h"
namespace areas::model {
struct NewArea;
}  // namespace areas::model

// New [[area]] and [[division]] tables for an areas.toml file (Maximus NG), written as text into
// the file's own text: every other byte stays. Pure functions, string in and string out; the
// caller reads the file, holds its lock and writes the result with its backup.

namespace areas::ng {

/// A new area, every text as it goes into the file: UTF-8, the paths as the file system's bytes.
struct NgNewArea {
  std::string name;
  std::string description;
  std::string acs;
  std::string menu;
  std::string division;  ///< a division key (any case), or "." for the top level
  std::string download;
  std::string upload;
  std::string filelist;
  std::string barricade;
  std::vector<std::string> types;
};

/// A new division. Its table gets `name` = its key and `level` = 0.
struct NgNewDivision {
  std::string key;
  std::string description;
  std::string acs;
  std::string display_file;
};

/// The form's answers (code page 437) as an area for areas.toml: name, description, ACS and
/// division in UTF-8 (control characters stay, for the checks to refuse), the paths as typed.
NgNewArea ng_area_from_form(const model::NewArea& area);

/// `value` as a TOML basic string that the BBS and TOML 1.0 read alike: in double quotes, with
/// only `"` and `\` escaped. Control characters would need escapes the two read differently (or
/// that TOML refuses raw): the checks refuse them before anything is written.
std::string ng_basic_string(std::string_view value);

/// The table of `area` with every key in the BBS's own order (name, description, acs, menu,
/// division, download, upload, filelist, barricade, types), each line ended by `eol`. The top level
/// ("." ) is written as division = "".
std::string ng_area_table(const NgNewArea& area, std::string_view eol);
/// The table of `division` (name, key, description, acs, display_file, level).
std::string ng_division_table(const NgNewDivision& division, std::string_view eol);

/// The tables the BBS reads from the text of `area`, written into the division `key` (as the
/// file has it; "" for the top level), and of `division`.
NgTable ng_table_of(const NgNewArea& area, std::string_view key);
NgTable ng_table_of(const NgNewDivision& division);

/// The new text of the areas.toml `text` (shown in reasons as `file`) with `areas` and
/// `divisions` added, or why nothing may be written (code page 437).
struct NgInsertion {
  std::string text;
  std::optional<std::string> refusal;
};

/// Every check of areas/ng/check.h first; then each division goes after the file's last
/// [[area]] (else its last [[division]], else at the end), directly followed by its new areas;
/// every other area after the last area of its division (else after the last [[area]], else at
/// the end). Each new table is set apart by an empty line, in the file's line ends (LF for a file
/// without any). The new text is then read again, by TOML 1.0 and by the model of the BBS: both
/// must find exactly the old tables and the new ones, and no new problem, or it is refused.
NgInsertion insert_ng_tables(std::string_view text, std::string_view sys_path,
                             const std::vector<NgNewArea>& areas,
                             const std::vector<NgNewDivision>& divisions, std::string_view file);

}  // namespace areas::ng

#endif  // AREAS_NG_WRITER_H_
