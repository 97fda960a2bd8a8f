#ifndef BASE_TEXT_H_
#define BASE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Strings are std::string holding single-byte code page 437 characters. The system's own strings
// hold at most 255 characters; these helpers keep that bound where a value is formed.

namespace base {

inline constexpr std::size_t kMaxString = 255;

/// The first 255 characters of `s` (all of it when shorter).
std::string cut255(std::string_view s);

/// `a` followed by `b`, cut at 255 characters.
std::string join(std::string_view a, std::string_view b);

/// The `n` characters from position `i` (counted from 1). A position below 1 counts as 1, a
/// position past the end gives "", a negative `n` gives "".
std::string copy_str(std::string_view s, long i, long n);

/// Removes `n` characters from position `i` (from 1); nothing happens when `n` is 0 or less.
void delete_str(std::string& s, long i, long n);

/// Upper-cases a-z and the three umlauts (0x84, 0x94, 0x81); every other byte stays.
std::string upstr(std::string_view s);

/// `c` as upstr changes it: a-z and the three umlauts (0x84, 0x94, 0x81) to capitals.
inline char upper_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  if (b == 0x84) return static_cast<char>(0x8E);
  if (b == 0x94) return static_cast<char>(0x99);
  if (b == 0x81) return static_cast<char>(0x9A);
  return c;
}

/// True when upstr(`a`) equals upstr(`b`): the comparison without regard to case that the system
/// uses everywhere. Makes no copies; inline, since the readers of control files call it for
/// every statement.
inline bool equal_upper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  }
  return true;
}

/// `s` followed by blanks up to `width` characters (`s` unchanged when it is already as long).
std::string pad(std::string_view s, std::size_t width);

/// `text` as lines of at most `width` characters (at least 1), each broken at its last blank that
/// fits, which the break takes: joined with blanks the lines give `text` again. A word longer than
/// a line is cut where the line is full.
std::vector<std::string> wrap_at_blanks(std::string_view text, std::size_t width);

/// True for the blank and the tab.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// `s` without the blanks and tabs at its start and end.
std::string_view trim_blanks(std::string_view s);

/// True for a control character: the bytes 0x00-0x1F and 0x7F. No value Maximus reads holds one,
/// and shown as it is, one would move a terminal's cursor or start an escape sequence.
inline bool is_control(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

/// True when `utf8` holds a C1 control (U+0080-U+009F) at byte `at`: its two bytes. Some
/// terminals take them as controls (U+009B opens a sequence as ESC [ does).
inline bool is_c1_control_at(std::string_view utf8, std::size_t at) {
  return at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at]) == 0xC2 &&
         static_cast<unsigned char>(utf8[at + 1]) >= 0x80 &&
         static_cast<unsigned char>(utf8[at + 1]) <= 0x9F;
}

/// How a text is coded, for escape_controls: code page 437 (the program's own texts, the files it
/// reads) or UTF-8 (names and paths as the system and the terminal have them).
enum class TextCode { kCp437, kUtf8 };

/// `text` with every control character written as "\x" and two hex digits ("\x1b"): how every
/// name or path that comes from disk or input is shown, on the screen, in messages and in report
/// lines, so that it can neither move the cursor nor change colours, and shows what it holds.
/// Control characters are those of is_control, and in UTF-8 text also the C1 controls
/// U+0080-U+009F (both bytes of each escaped). Every other byte stays as it is, "\" too.
std::string escape_controls(std::string_view text, TextCode code);

/// `s` in double quotes, as messages show a value, its control characters escaped (code page 437).
std::string quoted(std::string_view s);

}  // namespace base

#endif  // BASE_TEXT_H_
