#ifndef BASE_CP437_H_
#define BASE_CP437_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Code page 437, the single-byte character set of every text the program shows, reads and
// writes, and the glyphs a PC text screen shows for its 256 bytes. Bytes 0x01-0x1F and 0x7F are
// graphic glyphs here (☺, ♥, ⌂ ...), never control characters; 0x00 shows as a blank.

namespace base {

/// The Unicode code point of the glyph a PC screen shows for `byte`.
char32_t cp437_to_unicode(std::uint8_t byte);

/// The glyph of `byte` in UTF-8 (one to three bytes; never a control character).
std::string_view cp437_to_utf8(std::uint8_t byte);

/// Appends the glyph of every byte of `text` to `out` in UTF-8.
void append_cp437_as_utf8(std::string& out, std::string_view text);
/// `text` with the glyph of every byte in UTF-8.
std::string cp437_as_utf8(std::string_view text);

/// The byte whose glyph is `code_point`; std::nullopt when code page 437 has none. Code points
/// below 0x80 are ASCII and give their own byte (control characters included).
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);

/// UTF-8 text as code page 437 bytes, each character by its glyph; std::nullopt when the text is
/// no valid UTF-8 or holds a character code page 437 has no glyph for.
std::optional<std::string> cp437_from_utf8(std::string_view text);

/// The first character of the UTF-8 text `text` that code page 437 has no form for; std::nullopt
/// when there is none, or when the text stops being UTF-8 before one.
std::optional<char32_t> first_without_cp437(std::string_view text);

/// A character as messages name it, by its Unicode code point: "U+20AC" (a code page 437 text
/// cannot show one it has no form for).
std::string code_point_name(char32_t code_point);

/// The same, character by character: one that code page 437 lacks becomes `replacement`, and so
/// does each byte that is no part of a whole UTF-8 character (a Latin-1 name, say).
std::string cp437_from_utf8_or(std::string_view text, char replacement);

/// A name on disk (the file system's bytes, UTF-8 on Linux) as code page 437 text, to show it:
/// each character by its glyph, "?" where there is none or where the bytes are no UTF-8.
std::string cp437_from_path(std::string_view path);

}  // namespace base

#endif  // BASE_CP437_H_
