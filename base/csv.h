#ifndef BASE_CSV_H_
#define BASE_CSV_H_

#include <cstddef>
#include <functional>
#include <optional>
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

/// Why a reading stopped before the end of its input.
enum class CsvStop {
  kNone,           ///< not stopped: the input ended
  kSyntax,         ///< a quote where none may stand, or one never closed
  kFieldTooLong,   ///< a field longer than CsvLimits::max_field_chars
  kTooManyFields,  ///< a record with more fields than CsvLimits::max_fields
  kReadError,      ///< the input could not be read (CsvReader::read_error() says why)
};

/// What a reader keeps at most, so that memory never grows with the bytes of its input.
struct CsvLimits {
  /// Characters in one field: UTF-8 characters (a byte that does not continue a sequence starts
  /// one); a field of more than four bytes per character is too long as well.
  std::size_t max_field_chars = static_cast<std::size_t>(-1) / 8;
  std::size_t max_fields = static_cast<std::size_t>(-1) / 8;  ///< fields in one record
};

/// Where a CsvReader gets its bytes: puts up to `size` bytes into `buf` and returns how many,
/// 0 at the end of the input, -1 (with errno set) when it cannot be read.
using CsvSource = std::function<long(char* buf, std::size_t size)>;

/// Reads records one at a time from a source, with a buffer of a fixed size: what it holds at
/// any moment is that buffer and the record being read. It stops at the first fault, with the
/// line it is on (a field too long or never closed: the line the field starts on).
class CsvReader {
 public:
  explicit CsvReader(CsvSource source, CsvLimits limits = {}, std::size_t buffer_size = 64 * 1024);

  /// The next record; std::nullopt at the end of the input or once the reading stopped.
  std::optional<CsvRecord> next();

  CsvStop stop() const { return stop_; }
  long stop_line() const { return stop_line_; }            ///< the line of the fault, from 1
  const std::string& message() const { return message_; }  ///< what is wrong there, in words
  int read_error() const { return read_error_; }           ///< errno of a kReadError

 private:
  int peek(std::size_t ahead = 0);  // the byte `ahead` places on, or -1 at the end
  void advance() { ++pos_; }
  bool at_line_end();  // LF, or CR LF; the end of the input too
  void pass_line_end();
  bool read_field(std::string& field);
  bool fail(CsvStop stop, long line, std::string message);

  CsvSource source_;
  CsvLimits limits_;
  std::string buffer_;
  std::size_t pos_ = 0;  // next byte of buffer_
  std::size_t end_ = 0;  // bytes in buffer_
  bool source_ended_ = false;
  bool started_ = false;  // the byte-order mark was looked for
  long line_ = 1;
  CsvStop stop_ = CsvStop::kNone;
  long stop_line_ = 0;
  std::string message_;
  int read_error_ = 0;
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
