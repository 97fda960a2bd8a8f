#ifndef SHELL_TEST_EDITOR_TEST_SUPPORT_H_
#define SHELL_TEST_EDITOR_TEST_SUPPORT_H_

// The fixture of the area editor's tests: a scratch directory with a configuration file and
// control files written as bytes, and a scripted terminal that also keeps the screen at every
// pause and every key read.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/plain_output.h"
#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/temp_dir.h"
#include "shell/command_line.h"
#include "shell/editor_loop.h"
#include "shell/run.h"
#include "shell/run_context.h"
#include "shell/screen_layout.h"

namespace shell {

/// The scripted terminal, plus the screen as it stood at each pause and the status row and
/// cursor at each key read, so that texts that are later overwritten can still be checked.
class RecordingTerminal : public base::term::ScriptedTerminal {
 public:
  struct Shot {
    int ms;
    base::term::Screen screen;
    /// Row `y` of this shot, trailing blanks removed.
    std::string row(int y) const {
      std::string text = screen.row_text(y);
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    }
  };
  struct KeyRead {
    std::string status;  // row 16, trailing blanks removed
    int x, y;            // the cursor on the whole screen
    int status_colour;   // text colour of column 1 of row 16
  };

  void delay(int ms, base::term::Wake wake) override {
    shots_.push_back({ms, screen()});
    ScriptedTerminal::delay(ms, wake);
  }
  std::optional<base::term::Key> read_key() override {
    key_reads_.push_back({row(kStatusRow), screen().cursor_x(), screen().cursor_y(),
                          screen().cell(1, kStatusRow).fg});
    return ScriptedTerminal::read_key();
  }

  const std::vector<Shot>& shots() const { return shots_; }
  const std::vector<KeyRead>& key_reads() const { return key_reads_; }
  /// The shot at the first pause of `ms` milliseconds; fails the test when there is none.
  const Shot& shot(int ms) const {
    for (const Shot& s : shots_)
      if (s.ms == ms) return s;
    ADD_FAILURE() << "no pause of " << ms << " ms";
    return shots_.empty() ? empty_ : shots_.front();
  }

 private:
  std::vector<Shot> shots_;
  std::vector<KeyRead> key_reads_;
  Shot empty_{0, base::term::Screen()};
};

/// The work window's text from `row` on, up to the first empty row, its rows joined by the blanks
/// a reason wider than the window is broken at: a row ends between two words, never inside one
/// (only a word of a whole row is cut).
inline std::string window_text(const RecordingTerminal::Shot& shot, int row) {
  std::string text;
  bool cut = false;  // the row before was full without a blank: a cut word goes on
  for (int y = row; y <= 14; ++y) {
    const std::string r = shot.screen.row_text(y).substr(0, 65);
    if (r.find_first_not_of(' ') == std::string::npos) break;
    if (y > row && !cut) text += ' ';
    cut = r.find(' ') == std::string::npos;
    text += r.substr(0, r.find_last_not_of(' ') + 1);
  }
  return text;
}

/// A usable 3.xx configuration whose first control file is `first_output` (index, blank, name)
/// in the current directory; `extra` lines follow (a repeated key wins over the one above).
inline void write_config(const std::vector<std::string>& extra = {},
                         const std::string& first_output = "1 FILEAREA.CTL",
                         const std::string& name = "tavr.cfg") {
  std::vector<std::string> lines = {";test configuration",
                                    "NAME Sysop",
                                    "FILEBASE_PATH D:\\FILES\\",
                                    "UPLOAD_PATH U:\\UP\\",
                                    "ACS Sysop",
                                    "VERSION 3",
                                    "LOGFILE tavrin.log",
                                    "OUTPUT_FILE " + first_output};
  lines.insert(lines.end(), extra.begin(), extra.end());
  std::string bytes;
  for (const std::string& l : lines) bytes += l + "\r\n";
  base::write_file_bytes(name, bytes);
}

/// Runs the editor on `con` to its end, with `args` as the command-line parameters.
inline Outcome run_editor_on(base::term::Console& con, const std::vector<std::string>& args = {}) {
  RunContext context{con, parse_command_line(args)};
  return run_to_end(con, [&] { run_editor(context); });
}

/// ENTER at the start prompt, then each answer ended by ENTER: one creation cycle.
inline void type_cycle_on(base::term::ScriptedTerminal& term,
                          const std::vector<std::string>& answers) {
  term.type(base::term::Key::kEnter);
  for (const std::string& a : answers) term.type(a, base::term::Key::kEnter);
}

class EditorTest : public testing::Test {
 protected:
  /// Runs the editor to its end with `args` as the command-line parameters.
  Outcome run_editor_with(const std::vector<std::string>& args = {}) {
    return run_editor_on(console_, args);
  }

  void type_cycle(const std::vector<std::string>& answers) { type_cycle_on(term_, answers); }
  static void type_cycle(base::term::ScriptedTerminal& term,
                         const std::vector<std::string>& answers) {
    type_cycle_on(term, answers);
  }

  std::string row(int y) const { return term_.row(y); }
  const base::term::Cell& cell(int x, int y) const { return term_.screen().cell(x, y); }
  const std::vector<int>& delays() const { return term_.delays(); }

  base::TempDir dir_;
  RecordingTerminal term_;
  base::term::Console console_{term_};
};

/// One editor run of its own, for a table of cases: a fresh directory, terminal and console.
struct EditorRun {
  base::TempDir dir;
  RecordingTerminal term;
  base::term::Console console{term};

  /// Runs the editor to its end with `args` as the command-line parameters.
  Outcome run(const std::vector<std::string>& args = {}) { return run_editor_on(console, args); }

  /// The test configuration with `extra` lines and the control file `ctl`, then `cycles` typed
  /// and "0": the editor's exit code.
  int run_cycles(const std::vector<std::string>& extra, const std::string& ctl,
                 const std::vector<std::vector<std::string>>& cycles) {
    write_config(extra);
    base::write_file_bytes("FILEAREA.CTL", ctl);
    for (const std::vector<std::string>& answers : cycles) type_cycle_on(term, answers);
    term.type("0");
    return run().exit_code;
  }
};

/// The ways a script ends: "0" at a prompt ends the run; running out of keys leaves the last
/// screen in place (the run then ends with exit code 1).
inline constexpr int kInputEnded = 1;

/// Lines joined with CR LF after each: a control file as DOS and OS/2 left it.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

/// Lines joined with LF after each: a file made on Linux, and every file Tavrin creates.
inline std::string lf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

/// What a run without the screen (/verify, /scan, /import) answered: its exit code and what it
/// printed on standard output and standard error.
struct PlainResult {
  int exit_code;
  std::string out;
  std::string err;
};

inline PlainResult run_captured(int (*run)(const std::vector<std::string>&, base::PlainOutput&,
                                           base::PlainOutput&),
                                const std::vector<std::string>& args) {
  std::ostringstream out, err;
  base::PlainOutput plain_out(out), plain_err(err);
  const int code = run(args, plain_out, plain_err);
  return {code, out.str(), err.str()};
}

/// What /verify prints for one file of the kind `kind` with `problems`: each on its line, then the
/// summary.
inline std::string one_file_report(std::vector<std::string> problems,
                                   const std::string& kind = "control file") {
  const std::size_t n = problems.size();
  problems.push_back(n == 0 ? "1 " + kind + " checked, no problems found."
                            : "1 " + kind + " checked, " + std::to_string(n) +
                                  (n == 1 ? " problem found." : " problems found."));
  return lf(problems);
}

/// The banner of a log that Tavrin creates.
inline const std::string kLogBanner =
    lf({"*******************", "* Quorvel LogFile *", "*******************", "", ""});

}  // namespace shell

#endif  // SHELL_TEST_EDITOR_TEST_SUPPORT_H_
