#ifndef AREAS_NG_DATABASE_H_
#define AREAS_NG_DATABASE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "areas/ng/tables.h"

// The area database Maximus NG builds from the tables of its areas.toml (see areas/ng/tables.h),
// with everything it drops, cuts, replaces or fails on.

namespace areas::ng {

/// Type flags of an area: what its `types` turn on ("CD" is all three).
enum NgType : unsigned { kNgSlow = 1, kNgStaged = 2, kNgNoNew = 4 };

/// An area as the BBS's database holds it.
struct NgArea {
  std::string full_name, name, description, acs, menu, division, download, upload, filelist,
      barricade;
  std::vector<std::string> types;  ///< the strings of its `types`, as written
  unsigned type_flags = 0;
  std::string index_name;  ///< the index's copy of the full name (cut to 15 bytes)
  long line = 0;           ///< its table's header line
};

struct NgDivision {
  std::string key, description, acs, display_file;
  long line = 0;
};

enum class NgStatus { kBuilt, kRefused, kNoAreas, kFailed, kTooLarge };

/// The file as the BBS gets it. `areas` is the database as it would be built, also when the
/// file is refused or the database fails (`status` says which). A file over kNgMaxFileSize is
/// not read at all: no table, the one problem kTooLarge, status kTooLarge.
struct NgFile {
  std::vector<NgTable> tables;
  std::vector<NgArea> areas;          ///< in the database's order
  std::vector<NgDivision> divisions;  ///< in file order
  /// Each full name of the database, folded (ng_folded), with the line of its first area.
  std::unordered_map<std::string, long> full_names;
  std::vector<NgProblem> problems;  ///< the reader's, then the database's (kNgMaxProblems)
  std::size_t more_problems = 0;    ///< found after those
  NgStatus status = NgStatus::kBuilt;
};
/// What read_ng_file keeps: everything, or all but the database's areas (for a caller that needs
/// only the tables, divisions, full names, problems and status: /verify, /export, the checks).
enum class NgKeep { kAll, kNoAreas };
NgFile read_ng_file(std::string_view text, std::string_view sys_path, NgKeep keep = NgKeep::kAll);

/// The database's part alone: areas, divisions and their problems from `tables`.
void build_ng_database(NgFile& file, std::string_view sys_path, NgKeep keep = NgKeep::kAll);

/// The area of the [[area]] table `table` as the database holds it, without its full name (which
/// its division decides); what the database drops, cuts or replaces goes to `problems` if given.
NgArea ng_area_of(const NgTable& table, std::string_view sys_path,
                  std::vector<NgProblem>* problems = nullptr);

/// The full name of the area `name` in the division `key` ("" for the top level): "<key>.<name>"
/// cut to 119 bytes, or the name alone.
std::string ng_full_name(std::string_view key, std::string_view name, bool in_division);

/// Division keys as a reason or problem names them: "games, utils", at most ten and about 200
/// bytes of them, then how many more there are ("... and 4711 more").
std::string ng_key_list(const std::vector<std::string>& keys);

/// `s` with its ASCII capitals made small: a key or full name as the BBS compares it.
std::string ng_folded(std::string_view s);

/// True when `a` and `b` are equal without regard to ASCII case, as the BBS compares keys.
bool ng_same(std::string_view a, std::string_view b);

/// True for an area type the BBS reads (Slow, Staged, NoNew, CD, in any case); it ignores others.
bool ng_known_type(std::string_view type);

/// A path as the database holds it: an absolute one ("/" or "\" first) cut to 119 bytes, any
/// other joined to `sys_path` with a "/" between (a drive letter is no root on Linux, and an empty
/// path gives the sys_path with its "/": "/var/max/", 9 bytes).
struct NgPath {
  std::string value;      ///< what the database holds (the joined path even when too long)
  std::size_t size = 0;   ///< the bytes before a cut, or of the joined path
  bool cut = false;       ///< an absolute path over 119 bytes, cut
  bool joined = false;    ///< a relative path, joined to sys_path
  bool too_long = false;  ///< joined, and over 119 bytes
};
NgPath ng_path(std::string_view written, std::string_view sys_path);

/// True when `path` starts with a drive letter ("C:"), which no path on Linux has.
bool ng_drive_letter(std::string_view path);

/// The size of the database record of `area`: 1 + each of its eight texts with an end byte.
std::size_t ng_record_size(const NgArea& area);
/// The size of the database record of a division: 1 + each of its four texts with an end byte.
std::size_t ng_division_record_size(std::string_view key, std::string_view description,
                                    std::string_view acs, std::string_view display_file);

}  // namespace areas::ng

#endif  // AREAS_NG_DATABASE_H_
