#ifndef AREAS_NG_TOML_H_
#define AREAS_NG_TOML_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/ng_file.h"

// An areas.toml file as TOML 1.0 reads it (toml++), beside the model of the BBS's own reader: the
// second reading tells where the two part, which is what /verify and the writer's read-back need.

namespace areas {

/// The [[area]] and [[division]] tables TOML 1.0 reads, in the model's form, or its syntax error.
struct NgTomlReading {
  bool ok = false;
  long error_line = 0;          ///< from 1
  long error_column = 0;        ///< in characters from 1
  std::string error;            ///< the library's description of the error
  std::vector<NgTable> tables;  ///< in the order of their header lines; last_line is not known
};
NgTomlReading read_ng_toml(std::string_view text);

/// Where the two readings part on what the BBS uses: each table one reads and the other does not,
/// each key of a table that the two read differently, as kTomlDiffers problems; a difference
/// on a line where the reader's `explained` problems already stand is left to them. Nothing when
/// TOML refuses the file.
std::vector<NgProblem> compare_ng_readings(const NgTomlReading& toml,
                                           const std::vector<NgTable>& tables,
                                           const std::vector<NgProblem>& explained);

/// Everything there is to say about the areas.toml `text` with the installation's `sys_path`:
/// the model's problems, TOML's syntax error or the differences of the two readings, in the
/// order of their lines (the file's own problems, at line 0, first).
std::vector<NgProblem> verify_ng_text(std::string_view text, std::string_view sys_path);

/// The sys_path of the installation whose areas.toml is `areas_path`: from the file
/// config/maximus.toml two folders above it ("../../maximus.toml"), its key sys_path at the top
/// or in one of its tables. Nothing when that file or key is not there, the file is not read
/// (base::open_to_read refuses it, or it is larger than kNgMaxFileSize) or TOML refuses it.
std::optional<std::string> ng_sys_path_for(const std::string& areas_path);

}  // namespace areas

#endif  // AREAS_NG_TOML_H_
