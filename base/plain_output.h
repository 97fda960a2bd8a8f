#ifndef BASE_PLAIN_OUTPUT_H_
#define BASE_PLAIN_OUTPUT_H_

#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

// What the plain-text modes (/verify, /scan, /import, /export, --help) write on standard output
// and standard error, and the one place where a text becomes their output. The program's own
// words are string literals and go out as written, line ends and all; every other text (a name,
// a path, a cause the system gives, a message made of them) goes out with its control characters
// escaped ("\x1b", base/text.h), whoever made it. A new message therefore cannot send a terminal
// an escape sequence or put a line of its own into a report, even where its maker forgot that a
// name in it came from disk.

namespace base {

/// A message in code page 437, as the checks and the configuration reader give their reasons: it
/// goes out escaped, then in UTF-8 with each character's glyph.
struct Cp437 {
  std::string_view text;
};

/// Standard output or standard error of a plain mode, over `to`. Writes throw what `to` throws
/// (base::OutputError for the streams of base/output_stream.h).
class PlainOutput {
 public:
  explicit PlainOutput(std::ostream& to) : to_(to) {}

  /// The program's own words: a string literal, written as it is.
  template <std::size_t N>
  PlainOutput& operator<<(const char (&own)[N]) {
    return write_own(std::string_view(own, std::char_traits<char>::length(own)));
  }
  /// A buffer that can be written to is no literal: whatever was read into it is no own word.
  template <std::size_t N>
  PlainOutput& operator<<(char (&)[N]) = delete;
  /// Any other text (UTF-8): its control characters escaped, C1 controls too.
  PlainOutput& operator<<(std::string_view text);
  PlainOutput& operator<<(Cp437 message);
  template <std::integral Number>
  requires(!std::same_as<Number, char> && !std::same_as<Number, bool>) PlainOutput& operator<<(
      Number n) {
    return write_own(std::to_string(n));
  }
  /// A character alone is a byte of anything: a literal says it ("\n", ":").
  PlainOutput& operator<<(char) = delete;

  /// Text made safe where it was made, written as it is: the CSV tables of /export (its maker
  /// writes control characters as their glyphs) and /scan (it leaves out every directory with
  /// one), which are data for /import, and the report of a file error (base/error_report.h,
  /// escaped there for standard error after the screen too).
  void write_as_is(std::string_view text) { write_own(text); }

  void flush();

 private:
  PlainOutput& write_own(std::string_view text);
  std::ostream& to_;
};

}  // namespace base

#endif  // BASE_PLAIN_OUTPUT_H_
