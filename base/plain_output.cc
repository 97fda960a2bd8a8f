#include "base/plain_output.h"

#include <ostream>

#include "base/cp437.h"
#include "base/text.h"

namespace base {

PlainOutput& PlainOutput::write_own(std::string_view text) {
  to_.write(text.data(), static_cast<std::streamsize>(text.size()));
  return *this;
}

PlainOutput& PlainOutput::operator<<(std::string_view text) {
  return write_own(escape_controls(text, TextCode::kUtf8));
}

// Escaped before the glyphs are chosen: an ESC reads "\x1b", not the arrow that is its glyph.
PlainOutput& PlainOutput::operator<<(Cp437 message) {
  return write_own(cp437_as_utf8(escape_controls(message.text, TextCode::kCp437)));
}

void PlainOutput::flush() { to_.flush(); }

}  // namespace base
