// The area editor with several control files: the index prompt and the menu of the entries.
#include <string>
#include <vector>

#include "base/term/key.h"
#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::term::Key;

// The block as it lands in an empty or a new control file: LF, as Tavrin makes new files.
std::string block(const std::string& name) {
  return lf({"FileArea " + name, "    ACS       Sysop", "    Desc      d", "    Download  x:\\",
             "    Upload    U:\\UP\\", "End FileArea", ""});
}

class OutputChoiceTest : public EditorTest {
 protected:
  // Runs one cycle after `choice` (the keys at the index prompt) and ends with "0".
  template <typename... Keys>
  Outcome run_one_area(const Keys&... choice) {
    term_.type(Key::kEnter, choice..., "area", Key::kEnter, "d", Key::kEnter, "x:\\", Key::kEnter,
               "0");
    return run_editor_with();
  }
};

// Entries 2 and 3 share the index B (the second given in lower case in the file).
TEST_F(OutputChoiceTest, OneKeyChoosesTheEntryOfItsIndex) {
  const struct {
    const char* what;
    Key key;
    std::string file;
    std::string index;
  } kCases[] = {
      {"ENTER", Key::kEnter, "A.CTL", "1"},
      {"the index of entry 1", Key::character('1'), "A.CTL", "1"},
      {"a lower-case index", Key::character('x'), "X.CTL", "X"},
      {"a shared index: the higher-numbered entry", Key::character('b'), "C.CTL", "B"},
      {"the shared index in upper case", Key::character('B'), "C.CTL", "B"},
      {"a key that is no index", Key::character('q'), "A.CTL", "1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    RecordingTerminal& term = run.term;
    write_config(
        {"CHECK_FCTL NO", "OUTPUT_FILE b B.CTL", "OUTPUT_FILE B C.CTL", "OUTPUT_FILE x X.CTL"},
        "1 A.CTL");
    // Entry 1 must exist; the others are created by their first block.
    base::write_file_bytes("A.CTL", "");
    term.type(Key::kEnter, c.key, "area", Key::kEnter, "d", Key::kEnter, "x:\\", Key::kEnter, "0");
    EXPECT_EQ(0, run.run().exit_code);

    const RecordingTerminal::Shot& end = term.shot(1600);
    EXPECT_EQ("Ctl-file index (# = menu) : " + c.file + " (INDEX: " + c.index + ")", end.row(4));
    EXPECT_EQ("Name of filearea (short!) : area", end.row(5));
    const auto fg = [&](int x) { return int{end.screen.cell(x, 4).fg}; };
    EXPECT_EQ(15, fg(1));
    EXPECT_EQ(13, fg(29));  // the file name
    const int index_at = 29 + static_cast<int>(c.file.size()) + 1;
    EXPECT_EQ(10, fg(index_at));      // "(INDEX: "
    EXPECT_EQ(13, fg(index_at + 8));  // the index
    EXPECT_EQ(10, fg(index_at + 9));  // ")"
    for (const char* f : {"A.CTL", "B.CTL", "C.CTL", "X.CTL"}) {
      SCOPED_TRACE(f);
      const std::string expected =
          f == c.file ? block("area") : (f == std::string("A.CTL") ? "" : "<missing>");
      EXPECT_EQ(expected, base::read_file_bytes(f));
    }
  }
}

TEST_F(OutputChoiceTest, EveryCycleStartsAgainAtEntryOne) {
  write_config({"CHECK_FCTL NO", "OUTPUT_FILE 2 TWO.CTL"});
  base::write_file_bytes("FILEAREA.CTL", "");
  term_.type(Key::kEnter, "2", "first", Key::kEnter, "d", Key::kEnter, "x:\\", Key::kEnter);
  term_.type(Key::kEnter, Key::kEnter, "second", Key::kEnter, "d", Key::kEnter, "x:\\", Key::kEnter,
             "0");

  EXPECT_EQ(0, run_editor_with().exit_code);

  EXPECT_EQ(block("first"), base::read_file_bytes("TWO.CTL"));
  EXPECT_EQ(block("second"), base::read_file_bytes("FILEAREA.CTL"));
}

// An OUTPUT_FILE line with an index and no file name: choosing it leaves no control file to write
// to, so the area is refused instead of going to the screen and into the log.
TEST_F(OutputChoiceTest, EntryWithoutAFileIsRefused) {
  write_config({"CHECK_FCTL NO", "OUTPUT_FILE 2", "LOGFILE tavrin.log"});
  base::write_file_bytes("FILEAREA.CTL", "");
  term_.type(Key::kEnter, "2", "first", Key::kEnter, "d", Key::kEnter, "x:\\", Key::kEnter, "0");

  EXPECT_EQ(0, run_editor_with().exit_code);

  const RecordingTerminal::Shot& refused = term_.shot(650);
  EXPECT_EQ("Can't create filearea. - input procedure failed!", refused.row(9));
  EXPECT_EQ("", base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
}

// The menu shows the entries one at a time on the status row and then returns to the index
// prompt, where the next key chooses; the key that ended the menu chooses nothing.
TEST_F(OutputChoiceTest, MenuShowsTheEntriesOneAtATime) {
  const std::string kIndexes = "ABCDEFGHIJ";
  const struct {
    const char* what;
    std::string menu_keys;  // the keys read while the menu shows its entries
    std::size_t shown;
    char choice;
    std::string file;
  } kCases[] = {
      {"all ten", std::string(10, '\r'), 10, 'c', "F3.CTL"},
      {"0 at the second entry returns at once", "\r0", 2, 'j', "F10.CTL"},
      {"0 at the first entry", "0", 1, '\r', "F1.CTL"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    RecordingTerminal& term = run.term;
    std::vector<std::string> lines = {"CHECK_FCTL NO"};
    for (int n = 2; n <= 10; ++n)
      lines.push_back("OUTPUT_FILE " + kIndexes.substr(n - 1, 1) + " F" + std::to_string(n) +
                      ".CTL");
    write_config(lines, "A F1.CTL");
    base::write_file_bytes("F1.CTL", "");
    term.type(Key::kEnter, "#", c.menu_keys, std::string(1, c.choice), "area", Key::kEnter, "d",
              Key::kEnter, "x:\\", Key::kEnter, "0");
    EXPECT_EQ(0, run.run().exit_code);

    std::vector<std::string> shown;
    for (const RecordingTerminal::KeyRead& k : term.key_reads()) {
      if (k.status.rfind("FILENAME: ", 0) != 0) continue;
      shown.push_back(k.status);
      EXPECT_EQ(11, k.status_colour);
    }
    ASSERT_EQ(c.shown, shown.size());
    for (std::size_t n = 1; n <= shown.size(); ++n)
      EXPECT_EQ("FILENAME: F" + std::to_string(n) + ".CTL (INDEX: " + kIndexes.substr(n - 1, 1) +
                    ")  \xCD> [ENTER/0]",
                shown[n - 1]);

    // Back at the index prompt: the status row blank, the cursor behind the prompt.
    const RecordingTerminal::KeyRead& back = term.key_reads()[2 + c.shown];
    EXPECT_EQ("", back.status);
    EXPECT_EQ(29, back.x);
    EXPECT_EQ(4, back.y);

    EXPECT_EQ(block("area"), base::read_file_bytes(c.file));
    EXPECT_EQ("Ctl-file index (# = menu) : " + c.file +
                  " (INDEX: " + kIndexes.substr(std::stoi(c.file.substr(1)) - 1, 1) + ")",
              term.shot(1600).row(4));
  }
}

// A second "#" after the menu opens it again; entries past the last filled one are not shown.
TEST_F(OutputChoiceTest, MenuCanBeOpenedAgainAndStopsAtTheLastEntry) {
  write_config({"CHECK_FCTL NO", "OUTPUT_FILE 2 TWO.CTL"});
  base::write_file_bytes("FILEAREA.CTL", "");
  ASSERT_EQ(0, run_one_area("#", Key::kEnter, Key::kEnter, "#", "0", "2").exit_code);

  std::vector<std::string> shown;
  for (const RecordingTerminal::KeyRead& k : term_.key_reads())
    if (k.status.rfind("FILENAME: ", 0) == 0) shown.push_back(k.status);
  EXPECT_EQ(std::vector<std::string>({"FILENAME: FILEAREA.CTL (INDEX: 1)  \xCD> [ENTER/0]",
                                      "FILENAME: TWO.CTL (INDEX: 2)  \xCD> [ENTER/0]",
                                      "FILENAME: FILEAREA.CTL (INDEX: 1)  \xCD> [ENTER/0]"}),
            shown);
  EXPECT_EQ(block("area"), base::read_file_bytes("TWO.CTL"));
}

}  // namespace
}  // namespace shell
