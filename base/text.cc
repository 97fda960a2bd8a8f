/*
 * String helpers that keep values within 255 characters, copy and delete by 1-based position,
 * upper-case, pad, wrap and trim text, and escape control bytes for display.
 */
#include "base/text.h"

namespace base {

std::string cut255(std::string_view s) { return std::string(s.substr(0, kMaxString)); }

std::string join(std::string_view a, std::string_view b) {
  std::string out(a.substr(0, kMaxString));
  // Subtracting never underflows, since out holds at most 255 characters; for example a of 250 and
  // b of 10 keeps 5 of b.
  out.append(b.substr(0, kMaxString - out.size()));
  return out;
}

std::string copy_str(std::string_view s, long i, long n) {
  if (i < 1) i = 1;
  // substr clamps n to what remains: "abc" from position 2 for 10 gives "bc".
  if (n <= 0 || static_cast<std::size_t>(i) > s.size()) return {};
  return std::string(s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(n)));
}

void delete_str(std::string& s, long i, long n) {
  if (n <= 0 || i < 1 || static_cast<std::size_t>(i) > s.size()) return;
  s.erase(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(n));
}

std::string upstr(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_char(c);
  return out;
}

std::string pad(std::string_view s, std::size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::vector<std::string> wrap_at_blanks(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    // The last blank at most `width` characters in: the line ends just before it.
    const std::size_t blank = text.rfind(' ', width);
    // With no blank, or only one at the very start, the word is cut at width instead: "abcdefg" at
    // width 5 gives "abcde" and "fg".
    if (blank == std::string_view::npos || blank == 0) {
      lines.emplace_back(text.substr(0, width));
      text.remove_prefix(width);
    } else {
      lines.emplace_back(text.substr(0, blank));
      // The +1 drops the blank at which the line breaks.
      text.remove_prefix(blank + 1);
    }
  }
  // Empty text still yields one empty line.
  lines.emplace_back(text);
  return lines;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string escape_controls(std::string_view text, TextCode code) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (is_control(text[i])) {
      escape(b);
    } else if (code == TextCode::kUtf8 && is_c1_control_at(text, i)) {
      escape(b);
      // The second byte is in range because is_c1_control_at checked at + 1 < size; ++i skips it
      // in the loop.
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string quoted(std::string_view s) {
  // Code page 437 leaves bytes 0x80-0x9F as they are, since there they are printable characters.
  return "\"" + escape_controls(s, TextCode::kCp437) + "\"";
}

}  // namespace base
