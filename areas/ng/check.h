#ifndef AREAS_NG_CHECK_H_
#define AREAS_NG_CHECK_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The checks of new areas for an areas.toml file, so that the BBS and TOML 1.0 both read exactly
// what the sysop typed: a name of one word without "." or control characters, a download
// directory, text that is UTF-8, a division key the file has ("." for the top level), a full name
// that is no area yet, and every limit of the BBS's reader and database. A failed check is one
// short reason (code page 437) that names the rule and, where it helps, the fix.

namespace areas::ng {

struct NgFile;
struct NgNewArea;
struct NgNewDivision;
struct NgTomlReading;

/// The checks that need no file: name, text and download of `area`.
std::optional<std::string> check_ng_fields(const NgNewArea& area);

/// The checks of a new division: a key of one word, no control characters, UTF-8.
std::optional<std::string> check_ng_division_fields(const NgNewDivision& division);

/// Why the areas.toml `file` (its model `model` and its TOML reading `toml`) takes no new area:
/// TOML or the BBS refuses it as it stands.
std::optional<std::string> check_ng_file(const NgFile& model, const NgTomlReading& toml,
                                         std::string_view file);

/// Every check of `areas` and `divisions` against the file `model` (read with `sys_path`), the
/// new ones among each other included: a reason per area and per division, or nothing.
struct NgChecks {
  std::vector<std::optional<std::string>> areas;
  std::vector<std::optional<std::string>> divisions;
};
NgChecks check_ng_new(const NgFile& model, std::string_view sys_path,
                      const std::vector<NgNewArea>& areas,
                      const std::vector<NgNewDivision>& divisions, std::string_view file);

}  // namespace areas::ng

#endif  // AREAS_NG_CHECK_H_
