#include "areas/ng_file.h"

#include "areas/ng_database.h"
#include "config/settings.h"

// The small pieces of the model that are not the reader itself.

namespace areas {

namespace {

using Kind = NgProblemKind;

// The length of the valid UTF-8 sequence at `s[i]`, or 0 when there is none.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;
    if (c == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

bool refuses_file(NgProblemKind kind) {
  switch (kind) {
    case Kind::kLongLine:
    case Kind::kBomRefused:
    case Kind::kUnreadable:
    case Kind::kLiteralString:
    case Kind::kMultiLineString:
    case Kind::kMultiLineArray:
      return true;
    default:
      return false;
  }
}

const NgValue* NgTable::find(std::string_view key) const {
  for (const auto& [k, v] : values) {
    if (k == key) return &v;
  }
  return nullptr;
}

std::optional<std::string> NgTable::string(std::string_view key) const {
  const NgValue* v = find(key);
  if (v == nullptr || v->kind != NgValue::Kind::kString) return std::nullopt;
  return v->text;
}

bool is_ng_file_name(std::string_view name) { return config::is_toml_name(name); }

std::size_t ng_utf8_error(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8_length(text, i);
    if (n == 0) return i;
    i += n;
  }
  return std::string_view::npos;
}

bool ng_valid_utf8(std::string_view text) { return ng_utf8_error(text) == std::string_view::npos; }

}  // namespace areas
