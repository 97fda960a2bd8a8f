/*
 * Converts between code page 437 bytes and Unicode. A 256-entry table gives each byte's glyph, and
 * a constexpr struct encodes every glyph to UTF-8 once, so turning bytes into UTF-8 is a lookup.
 * The other direction decodes UTF-8 one character at a time through a strict validator and finds
 * each code point's byte by searching the same table. The tolerant variant picks each character's
 * length from its lead byte itself, so stray bytes become one replacement each instead of ending
 * the conversion.
 */
#include "base/cp437.h"

#include <algorithm>
#include <array>

namespace base {
namespace {

// Glyph of each byte, as a PC text screen shows it.
constexpr std::array<char16_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Each glyph encoded once, so that drawing a frame costs no encoding work.
struct Utf8Glyphs {
  // Each glyph uses at most three of the four slots; the unused ones stay zero, and sizes holds
  // the used length.
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> sizes{};

  // Runs at compile time to build kUtf8. kGlyphs holds char16_t, so every code point is below
  // 0x10000 and the three-byte branch is the longest needed; U+2550, for example, gives E2 95 90.
  constexpr Utf8Glyphs() {
    for (int b = 0; b < 256; ++b) {
      const char32_t cp = kGlyphs[b];
      auto& out = bytes[b];
      if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        sizes[b] = 1;
      } else if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        sizes[b] = 2;
      } else {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        sizes[b] = 3;
      }
    }
  }
};

constexpr Utf8Glyphs kUtf8;

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return kGlyphs[byte]; }

std::string_view cp437_to_utf8(std::uint8_t byte) {
  // The view points into the static kUtf8, so it stays valid for the whole run.
  return std::string_view(kUtf8.bytes[byte].data(), kUtf8.sizes[byte]);
}

void append_cp437_as_utf8(std::string& out, std::string_view text) {
  for (const char c : text) out.append(cp437_to_utf8(static_cast<std::uint8_t>(c)));
}

std::string cp437_as_utf8(std::string_view text) {
  std::string out;
  append_cp437_as_utf8(out, text);
  return out;
}

namespace {

// The UTF-8 character at `i` of `text`: its code point and length, or std::nullopt where the bytes
// are no UTF-8 (a continuation byte out of place, a byte UTF-8 never uses, a character cut short,
// an overlong form, a surrogate, a code point past Unicode's end).
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};
std::optional<Utf8Char> utf8_at(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  int extra = 0;
  char32_t cp = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5 and above are refused at once: C0 and C1 could only start
  // overlong two-byte forms, and F5 and above would start code points past U+10FFFF.
  if (b < 0x80) {
    cp = b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    extra = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3;
    cp = b & 0x07;
  } else {
    return std::nullopt;
  }
  // The lead byte needs `extra` more bytes. For "ab\xC3", i is 2 and extra is 1, and 3 >= size 3,
  // so the character is cut short.
  if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong three- and four-byte forms are caught only after decoding: "\xE0\x80\x80" decodes to
  // 0, which is below 0x800. F4 leads above U+10FFFF and the surrogates D800 to DFFF fail here
  // too.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Char{cp, 1 + static_cast<std::size_t>(extra)};
}

}  // namespace

std::optional<std::string> cp437_from_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<Utf8Char> c = utf8_at(text, i);
    // One undecodable or glyphless character makes the whole result nothing; no partial text is
    // returned.
    if (!c) return std::nullopt;
    const std::optional<std::uint8_t> byte = cp437_from_unicode(c->code_point);
    if (!byte) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
    i += c->length;
  }
  return out;
}

std::optional<char32_t> first_without_cp437(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<Utf8Char> c = utf8_at(text, i);
    if (!c) return std::nullopt;
    if (!cp437_from_unicode(c->code_point)) return c->code_point;
    i += c->length;
  }
  return std::nullopt;
}

std::string code_point_name(char32_t code_point) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  // Takes four bits per digit and continues until there are at least four digits. 0xE9 gives "9",
  // then "E", then two padding zeros, "00E9"; 0x1F600 gives five digits.
  for (char32_t v = code_point; v != 0 || digits.size() < 4; v >>= 4)
    digits.insert(digits.begin(), kHex[v & 0xF]);
  return "U+" + digits;
}

std::string cp437_from_utf8_or(std::string_view text, char replacement) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte alone, without utf8_at's range checks; 0xF8 and above,
    // and lone continuation bytes, count as one byte.
    std::size_t length = b < 0x80    ? 1
                         : b >= 0xF8 ? 1
                         : b >= 0xF0 ? 4
                         : b >= 0xE0 ? 3
                         : b >= 0xC0 ? 2
                                     : 1;
    // A lead byte without its continuation bytes stands alone: the bytes after it are characters
    // of their own ("M\xFCsik" in Latin-1 keeps its "sik").
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        length = 1;
    }
    // A sequence of the chosen length can still fail here, for instance the overlong "\xC0\xAF".
    // It then becomes a single replacement for both bytes.
    const std::optional<std::string> c = cp437_from_utf8(text.substr(i, length));
    out.push_back(c && c->size() == 1 ? (*c)[0] : replacement);
    i += length;
  }
  return out;
}

std::string cp437_from_path(std::string_view path) { return cp437_from_utf8_or(path, '?'); }

std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point) {
  // ASCII, control characters included, maps to itself.
  if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
  // Only the glyphs of the control bytes, 0x7F and the upper half lie outside ASCII.
  for (int b = 1; b < 256; ++b) {
    if (b >= 0x20 && b < 0x7F) continue;
    if (kGlyphs[b] == code_point) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

}  // namespace base
