#ifndef AREAS_NG_TOML_H_
#define AREAS_NG_TOML_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/ng/tables.h"

// An areas.toml file as TOML 1.0 reads it (toml++), beside the model of the BBS's own reader: the
// second reading tells where the two part, which is what /verify and the writer's read-back need.
//
// A file whose tables are all [[area]] and [[division]] (every file the BBS is meant to read) is
// read by toml++ a piece at a time, each table on its own and a long table in parts of about
// 256 KB, with what ties the pieces together checked apart: so toml++ never holds more than one
// piece, and memory stays within a few times the file's size. Any other table makes it read the
// whole file at once, as TOML's rules for tables inside tables need it.

namespace areas::ng {

/// The [[area]] and [[division]] tables TOML 1.0 reads, in the model's form, or its first syntax
/// error (the one toml++ names when it reads the whole file).
struct NgTomlReading {
  bool ok = false;
  long error_line = 0;          ///< from 1
  long error_column = 0;        ///< in characters from 1
  std::string error;            ///< the library's description of the error
  std::vector<NgTable> tables;  ///< in the order of their header lines; last_line is not known
};
NgTomlReading read_ng_toml(std::string_view text);

/// The same, with each table handed to `each` as it is read instead of kept in `tables` (an empty
/// `each`: the tables are not wanted). When the reading ends in an error, the tables handed over
/// do not count.
NgTomlReading read_ng_toml(std::string_view text, const std::function<void(NgTable&&)>& each);

/// Where the two readings part on what the BBS uses: each table one reads and the other does not,
/// each key of a table that the two read differently, as kTomlDiffers problems; a difference
/// on a line where the reader's `explained` problems already stand is left to them. Nothing when
/// TOML refuses the file.
std::vector<NgProblem> compare_ng_readings(const NgTomlReading& toml,
                                           const std::vector<NgTable>& tables,
                                           const std::vector<NgProblem>& explained);

/// The same comparison with TOML's tables taken one at a time, as read_ng_toml hands them over
/// (in the order of their lines); `model` (in file order) and `explained` must outlive it.
class NgComparison {
 public:
  NgComparison(const std::vector<NgTable>& model, const std::vector<NgProblem>& explained);
  void take(const NgTable& toml);
  /// The differences, in the order compare_ng_readings gives them (at most kNgMaxProblems).
  std::vector<NgProblem> finish();
  /// How many differences were found past the most kept.
  std::size_t more() const { return more_; }

 private:
  void differs(long line, std::string key, std::string model, std::string detail, long order);

  const std::vector<NgTable>& model_;
  std::vector<long> explained_;  // the lines of the reader's problems, sorted
  std::vector<bool> matched_;    // per model table
  std::vector<NgProblem> toml_only_;
  std::vector<std::pair<long, NgProblem>> by_model_;  // with the index of their model table
  std::size_t more_ = 0;
};

/// Everything there is to say about the areas.toml `text` with the installation's `sys_path`:
/// the model's problems, TOML's syntax error or the differences of the two readings, in the
/// order of their lines (the file's own problems, at line 0, first); at most kNgMaxProblems of
/// them, the number of the others in `*more` where given.
std::vector<NgProblem> verify_ng_text(std::string_view text, std::string_view sys_path,
                                      std::size_t* more = nullptr);

/// The sys_path of the installation whose areas.toml is `areas_path`: from the file
/// config/maximus.toml two folders above it ("../../maximus.toml"), its key sys_path at the top
/// or in one of its tables. Nothing when that file or key is not there, the file is not read
/// (base::fs::open_to_read refuses it, or it is larger than kNgMaxFileSize) or TOML refuses it.
std::optional<std::string> ng_sys_path_for(const std::string& areas_path);

}  // namespace areas::ng

#endif  // AREAS_NG_TOML_H_
