#ifndef BASE_CSV_H_
#define BASE_CSV_H_

#include <string>
#include <string_view>
#include <vector>

// Comma-separated values as RFC 4180 has them: fields separated by commas, records by line ends
// (CR LF or LF alone), a field in double quotes when it holds a comma, a double quote (written
// twice) or a line end. A byte-order mark at the start is passed over, and so are empty lines.

namespace base {

/// One record with the physical line (from 1) it starts on.
struct CsvRecord {
  long line = 0;
  std::vector<std::string> fields;
};

/// The records of `text`, or the first error: the line it is on and what is wrong there.
struct CsvResult {
  std::vector<CsvRecord> records;
  long error_line = 0;  ///< 0: no error
  std::string error;
};

CsvResult parse_csv(std::string_view text);

/// `field` as a CSV field: in double quotes when it needs them, as it is otherwise.
std::string csv_field(std::string_view field);

}  // namespace base

#endif  // BASE_CSV_H_
