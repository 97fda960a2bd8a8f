#include "areas/ng/tables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "areas/ng/database.h"
#include "config/settings.h"

// The small pieces of the model that are not the reader itself.

namespace areas::ng {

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

// Every key the BBS reads from a table, each once: what NgTable keeps.
constexpr std::string_view kKnownKeys[] = {
    "name",     "description", "acs",   "menu", "division",     "download", "upload",
    "filelist", "barricade",   "types", "key",  "display_file", "level"};

int known_index(std::string_view key) {
  const auto at = std::find(std::begin(kKnownKeys), std::end(kKnownKeys), key);
  return at == std::end(kKnownKeys) ? -1 : static_cast<int>(at - std::begin(kKnownKeys));
}

// A value packed into bytes: its kind, line and column, then a text's size and bytes, or an
// array's number of items and each item packed.
void put32(std::string& out, std::uint32_t n) {
  char b[4];
  std::memcpy(b, &n, 4);
  out.append(b, 4);
}

std::uint32_t get32(std::string_view in, std::size_t& at) {
  std::uint32_t n = 0;
  std::memcpy(&n, in.data() + at, 4);
  at += 4;
  return n;
}

void pack(std::string& out, const NgValue& v) {
  out.push_back(static_cast<char>(v.kind));
  put32(out, static_cast<std::uint32_t>(v.line));
  put32(out, static_cast<std::uint32_t>(v.column));
  if (v.kind == NgValue::Kind::kArray) {
    put32(out, static_cast<std::uint32_t>(v.items.size()));
    for (const NgValue& item : v.items) pack(out, item);
  } else {
    put32(out, static_cast<std::uint32_t>(v.text.size()));
    out += v.text;
  }
}

// Moves `at` over the packed value there.
void skip(std::string_view in, std::size_t& at) {
  const auto kind = static_cast<NgValue::Kind>(in[at]);
  at += 9;
  const std::uint32_t n = get32(in, at);
  if (kind == NgValue::Kind::kArray) {
    for (std::uint32_t i = 0; i < n; ++i) skip(in, at);
  } else {
    at += n;
  }
}

NgValue unpack(std::string_view in, std::size_t& at) {
  NgValue v;
  v.kind = static_cast<NgValue::Kind>(in[at++]);
  v.line = static_cast<long>(static_cast<std::int32_t>(get32(in, at)));
  v.column = static_cast<long>(static_cast<std::int32_t>(get32(in, at)));
  const std::uint32_t n = get32(in, at);
  if (v.kind == NgValue::Kind::kArray) {
    for (std::uint32_t i = 0; i < n; ++i) v.items.push_back(unpack(in, at));
  } else {
    v.text = in.substr(at, n);
    at += n;
  }
  return v;
}

}  // namespace

bool ng_known_key(std::string_view key) { return known_index(key) >= 0; }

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

std::string_view NgTable::bytes() const {
  if (!data_) return {};
  std::uint32_t size = 0;
  std::memcpy(&size, data_.get(), 4);
  return std::string_view(data_.get() + 4, size);
}

void NgTable::assign(std::string_view bytes) {
  if (bytes.empty()) {
    data_.reset();
    return;
  }
  auto data = std::make_unique<char[]>(bytes.size() + 4);
  const auto size = static_cast<std::uint32_t>(bytes.size());
  std::memcpy(data.get(), &size, 4);
  std::memcpy(data.get() + 4, bytes.data(), bytes.size());
  data_ = std::move(data);
}

NgTable& NgTable::operator=(const NgTable& other) {
  if (this == &other) return *this;
  others = other.others;
  line = other.line;
  last_line = other.last_line;
  kind = other.kind;
  assign(other.bytes());
  return *this;
}

std::optional<NgValue> NgTable::find(std::string_view key) const {
  const int k = known_index(key);
  const std::string_view data = bytes();
  for (std::size_t at = 0; at < data.size();) {
    const auto key_at = static_cast<std::uint8_t>(data[at++]);
    if (key_at == k) return unpack(data, at);
    skip(data, at);
  }
  return std::nullopt;
}

std::optional<std::string> NgTable::string(std::string_view key) const {
  std::optional<NgValue> v = find(key);
  if (!v || v->kind != NgValue::Kind::kString) return std::nullopt;
  return std::move(v->text);
}

void NgTable::set(std::string_view key, const NgValue& value) {
  const int k = known_index(key);
  if (k < 0) return;
  // The table's bytes made anew without the old value of the key: a key written again and again
  // costs no more than once (and a table holds a dozen keys at most).
  std::string data;
  const std::string_view old = bytes();
  for (std::size_t at = 0; at < old.size();) {
    const std::size_t start = at;
    const auto key_at = static_cast<std::uint8_t>(old[at++]);
    skip(old, at);
    if (key_at != k) data.append(old, start, at - start);
  }
  data.push_back(static_cast<char>(k));
  pack(data, value);
  assign(data);
}

std::vector<std::pair<std::string, NgValue>> NgTable::values() const {
  std::vector<std::pair<std::string, NgValue>> out;
  const std::string_view data = bytes();
  for (std::size_t at = 0; at < data.size();) {
    const auto key_at = static_cast<std::uint8_t>(data[at++]);
    NgValue v = unpack(data, at);
    out.emplace_back(std::string(kKnownKeys[key_at]), std::move(v));
  }
  return out;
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

}  // namespace areas::ng
