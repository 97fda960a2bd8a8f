#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

TEST(Text, JoinKeepsAtMost255Characters) {
  const struct {
    std::string a, b, want;
  } kCases[] = {
      {std::string(200, 'a'), std::string(100, 'b'), std::string(200, 'a') + std::string(55, 'b')},
      {std::string(255, 'a'), "b", std::string(255, 'a')},
      {std::string(300, 'a'), "", std::string(255, 'a')},
      {"ab", "cd", "abcd"},
      {"", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.a.size());
    EXPECT_EQ(c.want, join(c.a, c.b));
  }
  EXPECT_EQ(std::string(255, 'x'), cut255(std::string(256, 'x')));
}

TEST(Text, CopyStrFollowsThePositionRules) {
  const struct {
    long i, n;
    std::string want;
  } kCases[] = {
      {1, 3, "abc"}, {2, 4, "bcde"}, {0, 2, "ab"},              // a position below 1 counts as 1
      {-5, 1, "a"},  {5, 10, "ef"},  {6, 1, "f"},  {7, 1, ""},  // past the end: nothing
      {2, 0, ""},    {2, -1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.i << "," << c.n);
    EXPECT_EQ(c.want, copy_str("abcdef", c.i, c.n));
  }
}

TEST(Text, DeleteStrRemovesFromPosition) {
  const struct {
    long i, n;
    std::string want;
  } kCases[] = {
      {1, 2, "cdef"},   {3, 1, "abdef"},   {5, 10, "abcd"},
      {2, 0, "abcdef"}, {2, -3, "abcdef"},  // n of 0 or less: nothing happens
      {7, 1, "abcdef"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.i << "," << c.n);
    std::string s = "abcdef";
    delete_str(s, c.i, c.n);
    EXPECT_EQ(c.want, s);
  }
}

TEST(Text, UpstrConvertsLettersAndTheThreeUmlautsOnly) {
  const struct {
    std::string in, want;
  } kCases[] = {
      {"\x61\x84\x94\x81\xE1\x31", "\x41\x8E\x99\x9A\xE1\x31"},
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      // é, å, ç, ñ stay; the capitals and the signs around the letters too.
      {"\x82\x86\x87\xA4", "\x82\x86\x87\xA4"},
      {"@[`{\x8E\x99\x9A", "@[`{\x8E\x99\x9A"},
      {std::string(254, 'a') + "\x84", std::string(254, 'A') + "\x8E"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(c.want, upstr(c.in));
    // The comparison without regard to case folds exactly as upstr does.
    EXPECT_TRUE(equal_upper(c.in, c.want));
    EXPECT_TRUE(equal_upper(c.want, c.in));
  }
  EXPECT_FALSE(equal_upper("\x82", "\x90"));  // é and É are different letters here
  EXPECT_FALSE(equal_upper("games", "game"));
  EXPECT_FALSE(equal_upper("games", "gamex"));
}

TEST(Text, EscapeControlsShowsEveryControlCharacterAsHex) {
  const struct {
    std::string in;
    TextCode code;
    std::string want;
  } kCases[] = {
      {"games", TextCode::kCp437, "games"},
      {"a\x1b[2Jb", TextCode::kCp437,
       "a\\x1b[2Jb"},  // an escape sequence that would clear the screen
      {std::string("\0\t\n\r\x1f\x7f", 6), TextCode::kUtf8, "\\x00\\x09\\x0a\\x0d\\x1f\\x7f"},
      {"C:\\FILES\\ \x20", TextCode::kCp437, "C:\\FILES\\  "},  // backslashes and blanks stay
      // Code page 437 glyphs and UTF-8 letters stay; only UTF-8 has C1 controls (U+009B here).
      {"\x81\x9B\xC2\x9B", TextCode::kCp437, "\x81\x9B\xC2\x9B"},
      {"Sch\xC3\xB6n\xC2\x9B[2J\xC2\xA0", TextCode::kUtf8, "Sch\xC3\xB6n\\xc2\\x9b[2J\xC2\xA0"},
      {"\xC2", TextCode::kUtf8, "\xC2"},  // a lone lead byte at the end
      {"\xC2\x80\xC2\x9F\xC2\xA0~ ", TextCode::kUtf8,
       "\\xc2\\x80\\xc2\\x9f\xC2\xA0~ "},  // the edges
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(c.want, escape_controls(c.in, c.code));
  }
  EXPECT_EQ("\"new\\x1bgames\"", quoted("new\x1bgames"));
}

// A reason on the screen breaks between words, never inside one: the form's window is 65 wide.
TEST(Text, WrapAtBlanksBreaksBetweenWords) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string text;
    std::size_t width;
    Lines lines;
  } kCases[] = {
      {"", 10, {""}},
      {"fits here", 9, {"fits here"}},
      {"one two three", 9, {"one two", "three"}},
      {"one two three", 7, {"one two", "three"}},  // the blank behind a full line
      {"one two three", 6, {"one", "two", "three"}},
      {"abcdefghij kl", 4, {"abcd", "efgh", "ij", "kl"}},  // a word longer than a line is cut
      {" abcdef", 4, {" abc", "def"}},                     // no line is left empty
      {"a  b", 2, {"a ", "b"}},                            // the break takes one blank
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    EXPECT_EQ(c.lines, wrap_at_blanks(c.text, c.width));
  }
}

}  // namespace
}  // namespace base
