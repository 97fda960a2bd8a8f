#include "base/term/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/term/terminal.h"
#include "base/term/test/scripted_terminal.h"
#include "base/text.h"

namespace base::term {
namespace {

class ConsoleTest : public testing::Test {
 protected:
  ScriptedTerminal term_;
  Console con_{term_};
};

TEST_F(ConsoleTest, ReadLineEditsWithBackspaceAndEscape) {
  const struct {
    const char* why;
    std::vector<Key> keys;  // Enter follows
    std::string want;
  } kCases[] = {
      {"plain", {Key::character('a'), Key::character('b')}, "ab"},
      {"backspace",
       {Key::character('a'), Key::character('b'), Key::kBackspace, Key::character('c')},
       "ac"},
      {"backspace on an empty line", {Key::kBackspace, Key::kBackspace, Key::character('x')}, "x"},
      {"escape clears",
       {Key::character('a'), Key::character('b'), Key::kEscape, Key::character('z')},
       "z"},
      {"extended keys ignored",
       {Key::kLeft, Key::character('a'), Key::kF1, Key::kDelete, Key::kHome},
       "a"},
      {"control keys ignored",
       {Key::character(3), Key::kTab, Key::character(0x1A), Key::character('\n'),
        Key::character(0)},
       ""},
      {"code page 437 bytes kept",
       {Key::character(0x20), Key::character(0x84), Key::character(0xFF), Key::character(0x7F)},
       "\x20\x84\xFF\x7F"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    ScriptedTerminal term;
    Console con(term);
    con.write("Name: ");
    for (const Key& k : c.keys) term.type(k);
    term.type(Key::kEnter);
    EXPECT_EQ(c.want, con.read_line());
    std::string echo = "Name: " + c.want;  // the echo shows exactly the line
    echo.erase(echo.find_last_not_of(' ') + 1);
    EXPECT_EQ(echo, term.row(1));
    EXPECT_EQ(1, con.where_x());  // Enter: start of the next row
    EXPECT_EQ(2, con.where_y());
  }
}

// A character that code page 437 lacks is not taken, and the line says which it left out: each
// once, in the order typed; an Escape that clears the line forgets them.
TEST_F(ConsoleTest, ReadLineNamesTheCharactersItCouldNotTake) {
  const Key euro = Key::foreign(U'\u20AC');
  const Key emoji = Key::foreign(U'\U0001F600');
  const struct {
    const char* why;
    std::vector<Key> keys;  // Enter follows
    std::string want;
    std::u32string dropped;
  } kCases[] = {
      {"none", {Key::character('a')}, "a", U""},
      {"in the middle", {Key::character('a'), euro, Key::character('b')}, "ab", U"\u20AC"},
      {"each once, in order", {emoji, euro, emoji}, "", U"\U0001F600\u20AC"},
      {"escape clears them",
       {euro, Key::character('a'), Key::kEscape, Key::character('b')},
       "b",
       U""},
      {"backspace does not", {Key::character('a'), euro, Key::kBackspace}, "", U"\u20AC"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    ScriptedTerminal term;
    Console con(term);
    for (const Key& k : c.keys) term.type(k);
    term.type(Key::kEnter);
    EXPECT_EQ(c.want, con.read_line());
    EXPECT_EQ(c.dropped, con.dropped());
    EXPECT_EQ(c.want, term.row(1));  // nothing shown for them
  }
  // The next line starts without them; a single key passes over them.
  term_.type(Key::foreign(U'\u20AC'), "x", "y", Key::kEnter);
  EXPECT_EQ('x', con_.read_key());
  EXPECT_EQ("y", con_.read_line());
  EXPECT_EQ(U"", con_.dropped());
}

// Escape on a line already empty leaves the input where the caller asks for it; on a line with
// text it still clears it.
TEST_F(ConsoleTest, EscapeOnAnEmptyLineLeavesTheInputWhenAsked) {
  term_.type(Key::kEscape);
  EXPECT_EQ(std::nullopt, con_.read_line_or_leave());
  EXPECT_EQ(1, con_.where_x());  // nothing echoed, the cursor where it was
  EXPECT_EQ(1, con_.where_y());
  term_.type("ab", Key::kEscape, "c", Key::kEnter);
  EXPECT_EQ(std::optional<std::string>("c"), con_.read_line_or_leave());
  term_.type("ab", Key::kEscape, Key::kEscape);
  EXPECT_EQ(std::nullopt, con_.read_line_or_leave());
  term_.type(Key::kEscape, "d", Key::kEnter);
  EXPECT_EQ("d", con_.read_line());  // the plain line input only clears
}

TEST_F(ConsoleTest, ReadLineTakesAtMost126Characters) {
  term_.type(std::string(130, 'w'), Key::kBackspace, "xy", Key::kEnter);
  EXPECT_EQ(std::string(125, 'w') + "x", con_.read_line());
  EXPECT_EQ(std::string(80, 'w'), term_.row(1));
  EXPECT_EQ(std::string(45, 'w') + "x", term_.row(2));
}

// Input in the work window wraps at column 65; erasing must blank the characters of the row
// above, not the prompt or the cells beside the window.
TEST_F(ConsoleTest, BackspaceAcrossTheWrapBlanksTheRowAbove) {
  con_.window(1, 4, 65, 14);
  con_.write("Description: ");
  term_.type(std::string(53, 'd'), "ef", Key::kBackspace, Key::kBackspace, Key::kBackspace,
             Key::kBackspace, "X", Key::kEnter);
  EXPECT_EQ(std::string(51, 'd') + "X", con_.read_line());
  EXPECT_EQ("Description: " + std::string(51, 'd') + "X", term_.row(4));
  EXPECT_EQ("", term_.row(5));
  EXPECT_EQ(6, term_.screen().cursor_y());

  con_.gotoxy(60, 5);
  term_.type("abcdefgh", Key::kEscape, "z", Key::kEnter);
  EXPECT_EQ("z", con_.read_line());
  EXPECT_EQ(std::string(59, ' ') + "z", term_.row(8));
  EXPECT_EQ("", term_.row(9));
}

TEST_F(ConsoleTest, ReadKeyGivesZeroThenTheScanCode) {
  term_.type("a", Key::kF1, Key::kUp, Key::kEnter, Key::kEscape);
  EXPECT_EQ('a', con_.read_key());
  EXPECT_EQ(0, con_.read_key());
  EXPECT_EQ(0x3B, con_.read_key());
  EXPECT_EQ(0, con_.read_key());
  EXPECT_EQ(0x48, con_.read_key());
  EXPECT_EQ(13, con_.read_key());
  EXPECT_EQ(27, con_.read_key());
  EXPECT_EQ("", term_.row(1));  // no echo
  EXPECT_THROW(con_.read_key(), InputEnded);
  EXPECT_THROW(con_.read_line(), InputEnded);
}

TEST_F(ConsoleTest, OutputIsShownAtOnceAndPausesGoToTheTerminal) {
  con_.textcolor(12);
  con_.write("ab");
  EXPECT_EQ("ab", term_.row(1));
  EXPECT_EQ(12, term_.screen().cell(1, 1).fg);
  con_.write_line("c");
  con_.write_line();
  con_.write("d");
  EXPECT_EQ("d", term_.row(3));
  con_.delay(600);
  con_.delay(50);
  EXPECT_EQ((std::vector<int>{600, 50}), term_.delays());
  EXPECT_EQ((std::vector<int>{600, 50}), term_.lasted());
}

// Whatever a text holds, writing it neither moves the cursor nor reaches the terminal as a
// control: only write_line starts a new row. The program's own glyphs above 0x7F stay.
TEST_F(ConsoleTest, ControlCharactersOfEveryTextAreShownEscaped) {
  for (int b = 0; b < 256; ++b) {
    if (!is_control(static_cast<char>(b))) continue;
    SCOPED_TRACE(b);
    ScriptedTerminal term;
    Console con(term);
    const std::string made = std::string("a") + static_cast<char>(b) + "b";
    con.write(made);
    con.write_line(made);
    char shown[8];
    std::snprintf(shown, sizeof shown, "\\x%02x", b);
    EXPECT_EQ("a" + std::string(shown) + "ba" + shown + "b", term.row(1));
    EXPECT_EQ(2, con.where_y());
    EXPECT_EQ(1, con.where_x());
    EXPECT_EQ(0, term.screen().bells());
  }
  con_.write("\xCD\xCD> OK! \xFE");
  EXPECT_EQ("\xCD\xCD> OK! \xFE", term_.row(1));
  // A cell saved from the screen goes back as it was, the echo's ⌂ too.
  for (const Cell saved : {Cell{0x7F, 12, 1, true}, Cell{0xDB, 7, 0, false}}) {
    con_.gotoxy(1, 2);
    con_.put(saved);
    EXPECT_EQ(saved, term_.screen().cell(1, 2));
    EXPECT_EQ(2, con_.where_x());
  }
}

// A key that arrives during a pause ends it and every pause after it until a prompt reads the
// key; the wait for a lock lasts whatever is typed. Pauses off take no time at all.
TEST_F(ConsoleTest, PausesEndForAWaitingKeyAndCanBeTurnedOff) {
  term_.type("x", "y");
  term_.key_arrives_at_pause(2);
  con_.delay(100);
  con_.delay(200);
  con_.wait(300);
  con_.delay(400);
  EXPECT_EQ('x', con_.read_key());
  con_.delay(500);
  EXPECT_EQ((std::vector<int>{100, 200, 300, 400, 500}), term_.delays());
  EXPECT_EQ((std::vector<int>{100, 0, 300, 0, 500}), term_.lasted());

  // The scan code of a key read half is still waiting: the pause does not even start.
  term_.type(Key::kF1);
  EXPECT_EQ('y', con_.read_key());
  EXPECT_EQ(0, con_.read_key());
  con_.delay(600);
  EXPECT_EQ(0x3B, con_.read_key());

  con_.set_pauses(false);
  con_.delay(700);
  con_.wait(800);
  EXPECT_EQ((std::vector<int>{100, 200, 300, 400, 500, 800}), term_.delays());
}

}  // namespace
}  // namespace base::term
