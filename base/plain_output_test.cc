#include "base/plain_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <type_traits>

#include "base/text.h"

namespace base {
namespace {

// Whether `out << value` compiles.
template <typename T>
constexpr bool kWritable = requires(PlainOutput& out, T value) {
  out << value;
};

// Neither a lone character nor a buffer that was read into can pass for the program's own words.
static_assert(!kWritable<char>);
static_assert(!kWritable<char (&)[8]>);
static_assert(kWritable<const char (&)[8]>);
static_assert(kWritable<std::string>);

bool holds_control(const std::string& s) { return std::any_of(s.begin(), s.end(), is_control); }

TEST(PlainOutput, NoControlCharacterOfAMadeTextReachesTheStream) {
  // Every byte, alone and between letters, in every way a message made at run time can reach the
  // stream: a string, a pointer, a view, a code page 437 message. A line end built into a message
  // is escaped too, so a forgotten escape cannot end a report line early.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string made = std::string("a") + static_cast<char>(b) + "b";
    std::ostringstream stream;
    PlainOutput out(stream);
    out << made << made.c_str() << std::string_view(made) << Cp437{made};
    EXPECT_FALSE(holds_control(stream.str())) << stream.str();
  }
  std::ostringstream stream;
  PlainOutput out(stream);
  const std::string name =
      "new\x1b[2J\xC2\x9B"
      "games";
  out << "tavrin: " << name << ": " << std::string("line\n") << "\n";
  EXPECT_EQ("tavrin: new\\x1b[2J\\xc2\\x9bgames: line\\x0a\n", stream.str());
}

TEST(PlainOutput, OwnWordsNumbersAndMadeSafeTextGoOutAsTheyAre) {
  const struct {
    const char* why;
    void (*write)(PlainOutput&);
    std::string want;
  } kCases[] = {
      {"a literal keeps its line end", [](PlainOutput& o) { o << "done\r\n"; }, "done\r\n"},
      {"numbers", [](PlainOutput& o) { o << 0 << " " << -12L << " " << 40000U; }, "0 -12 40000"},
      // Escaped before the glyphs are chosen: ESC reads "\x1b", not its arrow; 0x84 is its glyph.
      {"code page 437", [](PlainOutput& o) { o << Cp437{"a\x1b\x84\xCD"}; },
       "a\\x1b\xC3\xA4\xE2\x95\x90"},
      {"UTF-8 beyond the controls", [](PlainOutput& o) { o << std::string("d\xC3\xA9j\xC3\xA0"); },
       "d\xC3\xA9j\xC3\xA0"},
      {"as is", [](PlainOutput& o) { o.write_as_is("a\x01,b\r\n"); }, "a\x01,b\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::ostringstream stream;
    PlainOutput out(stream);
    c.write(out);
    EXPECT_EQ(c.want, stream.str());
  }
}

}  // namespace
}  // namespace base
