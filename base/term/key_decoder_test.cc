#include "base/term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace base::term {
namespace {

using Status = Decoded::Status;

TEST(KeyDecoder, DecodesCompleteKeys) {
  const struct {
    std::string bytes;
    Key key;
    std::size_t used;
  } kCases[] = {
      // Characters, as code page 437 bytes.
      {"a", Key::character('a'), 1},
      {"ab", Key::character('a'), 1},
      {"\xC3\x9F", Key::character(0xE1), 2},      // ß
      {"\xC3\xA4x", Key::character(0x84), 2},     // ä
      {"\xE2\x96\xA0", Key::character(0xFE), 3},  // ■
      {"\xE2\x8C\x82", Key::character(0x7F), 3},  // ⌂ is a character, not Backspace
      // Control keys are characters too; none of them ends the program.
      {"\x03", Key::character(3), 1},     // Ctrl-C
      {"\x1C", Key::character(0x1C), 1},  // Ctrl-backslash
      {"\x1A", Key::character(0x1A), 1},  // Ctrl-Z
      {"\t", Key::kTab, 1},
      {"\x7F", Key::kBackspace, 1},
      {"\x08", Key::kBackspace, 1},
      {"\r", Key::kEnter, 1},
      {"\n", Key::kEnter, 1},                          // lines from a pipe
      {std::string(1, '\0'), Key::extended(0x03), 1},  // Ctrl-@ as a PC reports it
      // Escape is known only when something follows it.
      {"\x1b\x1b", Key::kEscape, 1},
      {"\x1b\r", Key::kEscape, 1},
      {"\x1bx", Key::kEscape, 1},  // a pipe has no silence after Escape
      // Cursor keys, normal and application mode, with modifiers dropped.
      {"\x1b[A", Key::kUp, 3},
      {"\x1bOA", Key::kUp, 3},
      {"\x1b[B", Key::kDown, 3},
      {"\x1bOB", Key::kDown, 3},
      {"\x1b[C", Key::kRight, 3},
      {"\x1b[D", Key::kLeft, 3},
      {"\x1b[1;5A", Key::kUp, 6},
      {"\x1b[1;2D", Key::kLeft, 6},
      {"\x1bO5C", Key::kRight, 4},
      // Editing keys.
      {"\x1b[H", Key::kHome, 3},
      {"\x1bOH", Key::kHome, 3},
      {"\x1b[F", Key::kEnd, 3},
      {"\x1bOF", Key::kEnd, 3},
      {"\x1b[1~", Key::kHome, 4},
      {"\x1b[7~", Key::kHome, 4},
      {"\x1b[4~", Key::kEnd, 4},
      {"\x1b[8~", Key::kEnd, 4},
      {"\x1b[2~", Key::kInsert, 4},
      {"\x1b[3~", Key::kDelete, 4},
      {"\x1b[3;5~", Key::kDelete, 6},
      {"\x1b[5~", Key::kPageUp, 4},
      {"\x1b[6~", Key::kPageDown, 4},
      // Function keys: xterm, rxvt and the Linux console forms.
      {"\x1bOP", Key::kF1, 3},
      {"\x1bOS", Key::kF4, 3},
      {"\x1b[1;2Q", Key::kF2, 6},
      {"\x1b[11~", Key::kF1, 5},
      {"\x1b[14~", Key::kF4, 5},
      {"\x1b[15~", Key::kF5, 5},
      {"\x1b[17~", Key::kF6, 5},
      {"\x1b[21~", Key::kF10, 5},
      {"\x1b[23~", Key::kF11, 5},
      {"\x1b[24~", Key::kF12, 5},
      {"\x1b[[A", Key::kF1, 4},
      {"\x1b[[E", Key::kF5, 4},
      // The numeric keypad in application mode still types its digits.
      {"\x1bOq", Key::character('1'), 3},
      {"\x1bOM", Key::kEnter, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Decoded d = decode_key(c.bytes);
    ASSERT_EQ(Status::kKey, d.status);
    EXPECT_EQ(c.key, d.key);
    EXPECT_EQ(c.used, d.used);
  }
}

TEST(KeyDecoder, IncompleteSequencesNeedMoreBytes) {
  const std::string kCases[] = {
      "", "\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;5", "\x1b[15", "\x1b[[", "\xC3", "\xE2\x96",
  };
  for (const auto& bytes : kCases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const Decoded d = decode_key(bytes);
    EXPECT_EQ(Status::kNeedMore, d.status);
    EXPECT_EQ(0u, d.used);
  }
}

TEST(KeyDecoder, SkipsUnknownInputWhole) {
  const struct {
    std::string bytes;
    std::size_t used;
  } kCases[] = {
      {"\xE2\x99\xAA", 3},  // ♪ is byte 0x0D, but must not act as Enter
      {"\xE2\x86\x90", 3},  // ← is byte 0x1B, but must not act as Escape
      {"\x1b[25~", 5},      // a key the program does not know
      {"\x1b[200~", 6},     // the start of a bracketed paste
      {"\x1b[?1;2c", 7},    // a terminal's answer, not a key
      {"\x1b[<0;3;4M", 9},  // a mouse report
      {"\x1bOz", 3},
      {"\x1b[\r", 2},  // a broken sequence: the CR after it still counts
      {"\x80", 1},     // a stray continuation byte
      {"\xC3"
       "a",
       1},  // a broken UTF-8 start; the "a" still counts
      {"\xFF", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Decoded d = decode_key(c.bytes);
    EXPECT_EQ(Status::kUnknown, d.status);
    EXPECT_EQ(c.used, d.used);
  }
}

// A character that code page 437 lacks is a key of its own kind, so that a line input can name
// what it did not take.
TEST(KeyDecoder, CharactersWithoutACodePage437FormAreForeignKeys) {
  const struct {
    std::string bytes;
    char32_t code_point;
    std::size_t used;
  } kCases[] = {
      {"\xE2\x82\xAC"
       "a",
       U'\u20AC', 3},                          // €
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},  // an emoji
      {"\xC5\x93", U'\u0153', 2},              // œ
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Decoded d = decode_key(c.bytes);
    EXPECT_EQ(Status::kKey, d.status);
    EXPECT_EQ(Key::foreign(c.code_point), d.key);
    EXPECT_EQ(c.used, d.used);
  }
  // One that code page 437 has is the character, as ever.
  EXPECT_EQ(Key::character(0x81), decode_key("\xC3\xBC").key);  // ü
}

TEST(KeyDecoder, EndlessSequenceIsNotWaitedForForever) {
  const Decoded d = decode_key("\x1b[" + std::string(100, '1'));
  EXPECT_EQ(Status::kUnknown, d.status);
  EXPECT_GT(d.used, 2u);
}

}  // namespace
}  // namespace base::term
