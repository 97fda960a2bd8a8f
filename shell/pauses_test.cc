// The pauses of the screens: a key typed ahead ends them, PAUSES NO takes them out, and neither
// changes what the runs show or write.
#include <string>
#include <vector>

#include "base/term/key.h"
#include "shell/program_end.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

using base::term::Key;

const std::string kOneArea = lf({"FileArea Old", "  Download /old/", "End FileArea"});

// One editor run: start-up, an area refused for its empty download directory, an area made, "0".
struct TypedRun {
  std::vector<int> delays, lasted;
  std::string screen_at_end, control_file, log;
  int exit_code;
};

TypedRun run_editor_typed(const std::vector<std::string>& extra, int key_arrives_at = 0) {
  EditorRun run;
  write_config(extra);
  base::write_file_bytes("FILEAREA.CTL", kOneArea);
  if (key_arrives_at > 0) run.term.key_arrives_at_pause(key_arrives_at);
  type_cycle_on(run.term, {"Games", "DOS games", ""});
  type_cycle_on(run.term, {"Games", "DOS games", "/g/"});
  run.term.type("0");
  const int code = run.run().exit_code;
  return {run.term.delays(),
          run.term.lasted(),
          run.term.rows(),
          base::read_file_bytes("FILEAREA.CTL"),
          base::read_file_bytes("tavrin.log"),
          code};
}

// The start-up's pauses, the refusal's, the one before the next cycle and the farewell.
const std::vector<int> kEditorPauses = {1000, 900, 900,  900, 1000, 900,
                                        50,   100, 1200, 650, 200,  1600};

TEST(Pauses, KeyTypedAheadEndsThePausesUntilAPromptReadsIt) {
  const TypedRun all = run_editor_typed({});
  EXPECT_EQ(kEditorPauses, all.delays);
  EXPECT_EQ(kEditorPauses, all.lasted);

  // ENTER for the start prompt arrives during the third pause: that pause and the rest of the
  // start-up end at once; the start prompt reads the key, and the later pauses last again.
  const TypedRun ahead = run_editor_typed({}, 3);
  EXPECT_EQ(kEditorPauses, ahead.delays);
  EXPECT_EQ((std::vector<int>{1000, 900, 0, 0, 0, 0, 0, 0, 0, 650, 200, 1600}), ahead.lasted);
  EXPECT_EQ(0, ahead.exit_code);
  EXPECT_EQ(all.screen_at_end, ahead.screen_at_end);
  EXPECT_EQ(all.control_file, ahead.control_file);
  EXPECT_EQ(all.log, ahead.log);
}

// PAUSES NO is read before the first pause, so the whole run has none; any other value, or no
// line, keeps them.
TEST(Pauses, PausesNoTakesOutEveryPauseOfTheEditor) {
  const TypedRun with = run_editor_typed({"PAUSES YES"});
  const TypedRun without = run_editor_typed({"PAUSES NO"});
  EXPECT_EQ(kEditorPauses, with.delays);
  EXPECT_EQ(std::vector<int>{}, without.delays);
  EXPECT_EQ(0, without.exit_code);
  EXPECT_EQ(with.screen_at_end, without.screen_at_end);
  EXPECT_EQ(with.control_file, without.control_file);
  EXPECT_NE(kOneArea, without.control_file);
  EXPECT_EQ(with.log, without.log);
}

// The refusal of an unsupported version has pauses of its own, also without.
TEST(Pauses, PausesNoReachesTheVersionRefusal) {
  for (const bool pauses : {true, false}) {
    SCOPED_TRACE(pauses);
    EditorRun run;
    write_config({"VERSION 4", pauses ? "PAUSES YES" : "PAUSES NO"});
    base::write_file_bytes("FILEAREA.CTL", kOneArea);
    EXPECT_EQ(kExitConfig, run.run().exit_code);
    EXPECT_EQ("ERR-CODE[]: ?77", run.term.row(3));
    EXPECT_EQ(pauses ? std::vector<int>({1000, 900, 2500, 1000}) : std::vector<int>{},
              run.term.delays());
  }
}

// The check's pauses all come before it reads the configuration: PAUSES NO takes them out too.
// A key typed during the check ends them, though no prompt ever reads it.
TEST(Pauses, TheCheckRunFollowsPausesAndKeysToo) {
  const std::string config = lf({"NAME Sysop", "OUTPUT_FILE 1 FILEAREA.CTL", "FILEBASE_PATH /f/",
                                 "VERSION 3", "CHECK_FCTL YES"});
  const std::vector<int> kCheckPauses = {2500, 800, 800, 800, 800, 800, 800, 800, 800, 50};
  const struct {
    const char* what;
    std::string extra;
    int key_arrives_at;
    std::vector<int> delays, lasted;
  } kCases[] = {
      {"pauses", "", 0, kCheckPauses, kCheckPauses},
      {"a key during the bar", "", 4, kCheckPauses, {2500, 800, 800, 0, 0, 0, 0, 0, 0, 0}},
      {"PAUSES NO", "PAUSES NO\n", 0, {}, {}},
  };
  std::string screen;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EditorRun run;
    base::write_file_bytes("tavr.cfg", config + c.extra);
    base::write_file_bytes("FILEAREA.CTL", kOneArea);
    run.term.type(Key::kEnter);
    if (c.key_arrives_at > 0) run.term.key_arrives_at_pause(c.key_arrives_at);
    EXPECT_EQ(0, shell::run({"/check"}, run.term).exit_code);
    EXPECT_EQ(c.delays, run.term.delays());
    EXPECT_EQ(c.lasted, run.term.lasted());
    EXPECT_EQ("No errors found!", run.term.row(9));
    if (screen.empty()) screen = run.term.rows();
    EXPECT_EQ(screen, run.term.rows());
  }
}

// At 50 ms an area, 500 areas would hold up the editor's start and the check for 25 s more: their
// listing takes 2 s, 4 ms an area, and the other pauses stay as they are.
TEST(Pauses, FiveHundredAreasAreListedInTwoSeconds) {
  std::string areas;
  for (int n = 1; n <= 500; ++n) areas += "FileArea a" + std::to_string(n) + "\n";
  const std::vector<int> kListing(500, 4);
  {
    EditorRun run;
    write_config({});
    base::write_file_bytes("FILEAREA.CTL", areas);
    run.term.type("0");
    EXPECT_EQ(0, run.run().exit_code);
    std::vector<int> expected = {1000, 900, 900, 900, 1000, 900};
    expected.insert(expected.end(), kListing.begin(), kListing.end());
    expected.insert(expected.end(), {100, 1200, 1600});
    EXPECT_EQ(expected, run.term.delays());
    EXPECT_EQ(8500 + 2000, run.term.total_delay());
  }
  {
    EditorRun run;
    write_config({"CHECK_FCTL YES"});
    base::write_file_bytes("FILEAREA.CTL", areas);
    EXPECT_EQ(0, shell::run({"/check"}, run.term).exit_code);
    EXPECT_EQ(8900 + 2000, run.term.total_delay());
    EXPECT_EQ("\xFE 500. FileArea : a500", run.term.row(kCheckListingRow));
  }
}

// The screens that read no configuration keep their pauses, which a key ends as everywhere.
TEST(Pauses, HelpScreenPauseEndsForAKey) {
  base::TempDir dir;
  base::write_file_bytes("tavr.cfg", "PAUSES NO\n");
  RecordingTerminal term;
  term.type(Key::kEnter);
  term.key_arrives_at_pause(1);
  EXPECT_EQ(0, run({"/?"}, term).exit_code);
  EXPECT_EQ(std::vector<int>{600}, term.delays());
  EXPECT_EQ(std::vector<int>{0}, term.lasted());
}

}  // namespace
}  // namespace shell
