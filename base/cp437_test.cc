#include "base/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace base {
namespace {

TEST(Cp437, GlyphsRoundTripThroughUtf8) {
  const struct {
    std::uint8_t byte;
    std::string utf8;
  } kCases[] = {
      {0xFE, "■"}, {0xCD, "═"}, {0xC4, "─"}, {0xB3, "│"}, {0x01, "☺"},      {0x7F, "⌂"},
      {0xE1, "ß"}, {0x84, "ä"}, {0x1B, "←"}, {0x41, "A"}, {0xFF, "\u00A0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(c.utf8, cp437_to_utf8(c.byte));
    ASSERT_EQ(std::optional<std::uint8_t>(c.byte), cp437_from_unicode(cp437_to_unicode(c.byte)));
  }
}

TEST(Cp437, NulShowsAsBlankAndNoGlyphIsAControlCharacter) {
  EXPECT_EQ(" ", cp437_to_utf8(0x00));
  // A byte from a file must never reach the terminal as a control character (C0, DEL or C1).
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && (cp < 0x80 || cp >= 0xA0)) << b;
  }
}

TEST(Cp437, EveryByteButNulHasItsOwnGlyph) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(cp).second) << b;
    EXPECT_EQ(std::optional<std::uint8_t>(static_cast<std::uint8_t>(b)), cp437_from_unicode(cp));
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  EXPECT_EQ(std::nullopt, cp437_from_unicode(U'€'));
  EXPECT_EQ(std::nullopt, cp437_from_unicode(U'ł'));
  EXPECT_EQ(std::nullopt, cp437_from_unicode(0x1F600));
}

TEST(Cp437, AppendsTextAsUtf8) {
  std::string out = "x";
  append_cp437_as_utf8(out, std::string("\xFE \xCD\x00", 4));
  EXPECT_EQ("x■ ═ ", out);
}

// Text from a UTF-8 file (a table the sysop edited) becomes code page 437 as typed text would;
// what has no code page 437 form, or is no UTF-8 at all, gives nothing, and the first character
// without a form is named.
TEST(Cp437, Utf8TextBecomesCodePage437OrNothing) {
  const struct {
    std::string utf8;
    std::optional<std::string> cp437;
    std::optional<char32_t> lacking;  // the first character without a form
  } kCases[] = {
      {"Games for DOS", "Games for DOS", std::nullopt},
      {"Sch\u00f6ne Spiele \u00e4\u00fc", "Sch\x94ne Spiele \x84\x81", std::nullopt},
      {"\u2550\u2500\u25a0", "\xCD\xC4\xFE", std::nullopt},
      {"", "", std::nullopt},
      {"\u20ac", std::nullopt, U'\u20AC'},                // the euro sign: no form
      {"\U0001F600", std::nullopt, U'\U0001F600'},        // beyond the basic plane
      {"\u00fc \u0142 \u20ac", std::nullopt, U'\u0142'},  // the first one named
      {"ab\xC3", std::nullopt, std::nullopt},             // cut short
      {"\xC3\x28", std::nullopt, std::nullopt},           // a broken continuation
      {"\xC0\xAF", std::nullopt, std::nullopt},           // an overlong "/"
      {"\xED\xA0\x80", std::nullopt, std::nullopt},       // a surrogate
      {"\x80", std::nullopt, std::nullopt},               // a continuation byte alone
      {"\x80\u20ac", std::nullopt, std::nullopt},         // no UTF-8 before the euro
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.utf8));
    EXPECT_EQ(c.cp437, cp437_from_utf8(c.utf8));
    EXPECT_EQ(c.lacking, first_without_cp437(c.utf8));
  }
  EXPECT_EQ("U+20AC", code_point_name(U'\u20AC'));
  EXPECT_EQ("U+00E9", code_point_name(U'\u00E9'));
  EXPECT_EQ("U+1F600", code_point_name(U'\U0001F600'));
}

// A name on disk shown on the code page 437 screen: every UTF-8 character by its glyph, anything
// else one "?" per byte that is no part of a whole character, and nothing after it swallowed.
TEST(Cp437, PathsAreShownCharacterByCharacter) {
  const struct {
    std::string path;
    std::string shown;
  } kCases[] = {
      {"files/music/M\u00fcsik/", "files/music/M\x81sik/"},
      {"files/M\xFCsik/", "files/M?sik/"},  // Latin-1: one byte, not a lead of four
      {"\xE9t\xE9", "?t?"},                 // Latin-1 again, a lead of three
      {"\xC3", "?"},                        // cut short at the end
      {"\xC3(x", "?(x"},                    // a broken continuation
      {"\u20ac5", "?5"},                    // a character without a glyph
      {"\xFF\xFE"
       "ab",
       "??ab"},  // bytes UTF-8 never uses
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.path));
    EXPECT_EQ(c.shown, cp437_from_path(c.path));
  }
}

}  // namespace
}  // namespace base
