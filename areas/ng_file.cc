#include "areas/ng_file.h"

#include <algorithm>
#include <iterator>
#include <string>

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

// FNV-1a: cheap, and enough to tell two readings of one table apart (nothing depends on it being
// hard to forge: whoever can write the file can write it as they like anyway).
constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
std::uint64_t mix(std::uint64_t h, std::string_view bytes) {
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::uint64_t mix_value(std::uint64_t h, const NgValue& v) {
  switch (v.kind) {
    case NgValue::Kind::kString:
      return mix(mix(mix(h, "s"), v.text), std::to_string(v.text.size()));
    case NgValue::Kind::kArray:
      h = mix(h, "a");
      for (const NgValue& item : v.items) h = mix_value(h, item);
      return mix(h, "\x02");
    case NgValue::Kind::kOther:
      break;
  }
  return mix(h, "o");  // what else it is the BBS does not read, and TOML words otherwise
}

}  // namespace

bool ng_known_key(std::string_view key) {
  return std::find(std::begin(kNgAreaKeys), std::end(kNgAreaKeys), key) != std::end(kNgAreaKeys) ||
         std::find(std::begin(kNgDivisionKeys), std::end(kNgDivisionKeys), key) !=
             std::end(kNgDivisionKeys);
}

std::uint64_t ng_digest(std::string_view key, const NgValue& value) {
  std::uint64_t h = mix_value(mix(mix(kFnvBasis, key), "\x03"), value);
  // The end of splitmix64, so that sums of digests do not cancel in their low bits.
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
  return h ^ (h >> 31);
}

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
