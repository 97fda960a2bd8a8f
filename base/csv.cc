/*
 * Parses CSV through CsvReader, which pulls bytes from a source into a fixed buffer only when
 * asked. peek refills and compacts that buffer, read_field takes one field, and next joins fields
 * into a record after passing over a leading byte-order mark and empty lines. fail keeps the first
 * fault, and from then on every next returns nothing. parse_csv runs a whole string through the
 * same reader, and csv_field quotes a field so that reading gives it back unchanged.
 */
#include "base/csv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace base {

CsvReader::CsvReader(CsvSource source, CsvLimits limits, std::size_t buffer_size)
    : source_(std::move(source)),
      limits_(limits),
      buffer_(std::max<std::size_t>(buffer_size, 4), '\0') {}

int CsvReader::peek(std::size_t ahead) {
  // Refills until more than `ahead` bytes wait: with pos_ 10, end_ 11 and ahead 1, one more byte
  // is needed.
  while (end_ - pos_ <= ahead) {
    if (source_ended_) return -1;
    // Keep the bytes not yet used at the front, and fill the rest.
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    const long n = source_(buffer_.data() + end_, buffer_.size() - end_);
    if (n <= 0) {
      // Once set, later peeks answer -1 without calling the source again.
      source_ended_ = true;
      if (n < 0) {
        // errno is saved here, before the message is built, so read_error() reports the source's
        // failure.
        read_error_ = errno;
        fail(CsvStop::kReadError, line_, std::strerror(read_error_));
      }
      return -1;
    }
    end_ += static_cast<std::size_t>(n);
  }
  return static_cast<unsigned char>(buffer_[pos_ + ahead]);
}

bool CsvReader::at_line_end() {
  const int c = peek();
  // A CR with no LF after it is no line end, so it stays in the field, as in "lone\rcr".
  return c < 0 || c == '\n' || (c == '\r' && peek(1) == '\n');
}

void CsvReader::pass_line_end() {
  if (peek() == '\r') advance();
  if (peek() == '\n') advance();
  ++line_;
}

bool CsvReader::fail(CsvStop stop, long line, std::string message) {
  // Only the first fault counts; later ones, such as those a failing field sets off, are dropped.
  if (stop_ == CsvStop::kNone) {
    stop_ = stop;
    stop_line_ = line;
    message_ = std::move(message);
  }
  return false;
}

// One field, quoted or not, up to the comma or line end behind it (which stays unread).
bool CsvReader::read_field(std::string& field) {
  const long starts_on = line_;
  std::size_t chars = 0;
  // The bound is checked byte by byte, so that a field without end is refused after a few
  // hundred bytes, never read whole.
  const auto add = [&](char c) {
    // Counts each byte that is not of the form 10xxxxxx: "ö" (C3 B6) is one character. The byte
    // bound of four per character stops a run of continuation bytes: with a limit of 5, the 21st
    // 0x80 byte fails.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
    field.push_back(c);
    if (chars <= limits_.max_field_chars && field.size() <= 4 * limits_.max_field_chars)
      return true;
    return fail(CsvStop::kFieldTooLong, starts_on,
                "a field longer than " + std::to_string(limits_.max_field_chars) + " characters");
  };
  if (peek() == '"') {
    advance();
    for (;;) {
      const int c = peek();
      if (c < 0) return fail(CsvStop::kSyntax, starts_on, "a quoted field is not closed");
      advance();
      if (c == '"') {
        // A lone quote closes the field; a doubled one adds a single quote.
        if (peek() != '"') break;
        advance();
      }
      // Lines are counted inside the field so the next record gets its true line, while starts_on
      // keeps the field's first line for errors.
      if (c == '\n') ++line_;
      if (!add(static_cast<char>(c))) return false;
    }
    const int c = peek();
    if (c >= 0 && c != ',' && !at_line_end())
      return fail(CsvStop::kSyntax, line_, "text after a quoted field");
  } else {
    for (int c = peek(); c >= 0 && c != ',' && !at_line_end(); c = peek()) {
      if (c == '"')
        return fail(CsvStop::kSyntax, line_,
                    "a double quote inside a field that does not start with one");
      advance();
      if (!add(static_cast<char>(c))) return false;
    }
  }
  // A read error makes peek return -1, which ends either loop like the end of input.
  return stop_ == CsvStop::kNone;  // a read error ends the field too, but gives no record
}

std::optional<CsvRecord> CsvReader::next() {
  if (stop_ != CsvStop::kNone) return std::nullopt;
  if (!started_) {
    started_ = true;
    // peek(2) has already buffered the three bytes, so skipping them here is in range.
    if (peek() == 0xEF && peek(1) == 0xBB && peek(2) == 0xBF) pos_ += 3;
  }
  while (peek() >= 0 && at_line_end()) pass_line_end();  // empty lines
  if (peek() < 0) return std::nullopt;

  CsvRecord record;
  record.line = line_;
  for (;;) {
    // Checked before each field: with max_fields 3, ",,," fails on reading the fourth.
    if (record.fields.size() >= limits_.max_fields) {
      fail(CsvStop::kTooManyFields, record.line,
           "more than " + std::to_string(limits_.max_fields) + " fields");
      return std::nullopt;
    }
    std::string field;
    if (!read_field(field)) return std::nullopt;
    record.fields.push_back(std::move(field));
    if (peek() != ',') break;
    advance();
  }
  if (stop_ != CsvStop::kNone) return std::nullopt;
  // At the end of input there is no line end to pass.
  if (peek() >= 0) pass_line_end();
  return record;
}

CsvResult parse_csv(std::string_view text) {
  CsvResult result;
  // Hands out the captured text and shrinks it; it returns 0 once the text is used up and never
  // -1.
  CsvReader reader([&text](char* buf, std::size_t size) {
    const std::size_t n = std::min(size, text.size());
    std::memcpy(buf, text.data(), n);
    text.remove_prefix(n);
    return static_cast<long>(n);
  });
  while (std::optional<CsvRecord> record = reader.next())
    result.records.push_back(std::move(*record));
  if (reader.stop() != CsvStop::kNone) {
    result.error_line = reader.stop_line();
    result.error = reader.message();
  }
  return result;
}

std::string csv_field(std::string_view field) {
  // Quoting doubles each quote, so say "hi" becomes "say ""hi""".
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace base
