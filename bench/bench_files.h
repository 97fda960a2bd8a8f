#ifndef BENCH_BENCH_FILES_H_
#define BENCH_BENCH_FILES_H_

// What the benchmark and its command-line driver share: control files and configurations of a
// chosen size and shape, written in the current directory, and the single operations they time.
// Every operation works on "FILEAREA.CTL" and "tavr.cfg" in the current directory; failures end
// them the way they end the program (a thrown base::fs::RuntimeError).

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "areas/model/new_area.h"
#include "base/term/key.h"
#include "base/term/terminal.h"
#include "config/settings.h"

namespace base::term {
class Console;
}  // namespace base::term

namespace bench {

inline constexpr const char* kControlFile = "FILEAREA.CTL";
/// The division the insertion looks for.
inline constexpr const char* kTargetDivision = "target";

/// Where the target division stands in a control file.
enum class Division { kStart, kMiddle, kMissing };

/// Writes a Maximus 3.xx control file of at least `bytes` bytes: a comment header, then file
/// divisions of 50 areas each. The division "target" is the first one, the one in the middle, or
/// missing. Lines end with CR LF, or with LF alone when `lf_only`. Written in small pieces (the
/// driver's peak memory must not count the file) and put on disk before it returns, so that a
/// timed operation does not pay for writing it out.
void write_control_file(const std::string& name, std::size_t bytes, Division where,
                        bool lf_only = false);

/// Writes "tavr.cfg" for the control file FILEAREA.CTL in the current directory; with
/// `fd_support` the editor inserts areas into their division, otherwise it appends them.
void write_config(bool fd_support);

/// The settings and the new area of one operation.
struct Job {
  config::Settings settings;
  areas::model::NewArea area;
};

/// Fills `job` as reading that configuration would, and the new area's fields.
void prepare(Job& job, bool fd_support);

/// A terminal that keeps nothing: queued keys, no screen history, no recorded pauses. The driver
/// uses it so that peak memory shows the program, not a test double's records.
class QuietTerminal : public base::term::Terminal {
 public:
  void type(base::term::Key key) { keys_.push_back(key); }
  void type(const std::string& text);
  std::optional<base::term::Key> read_key() override;
  void present(const base::term::Screen&) override {}
  void delay(int, base::term::Wake) override {}

 private:
  std::deque<base::term::Key> keys_;
};

/// Queues the keys of one editor run: start, the form of one area (its division first when
/// `fd_support`), then "0" at the next prompt.
template <typename Terminal>
void type_editor_keys(Terminal& term, bool fd_support) {
  using base::term::Key;
  term.type(Key::kEnter);
  if (fd_support) {
    term.type(kTargetDivision);
    term.type(Key::kEnter);
  }
  for (const char* field : {"newarea", "A new area", "newarea/"}) {
    term.type(field);
    term.type(Key::kEnter);
  }
  term.type("0");
}

/// The operations, one call each.
void append_once(const Job& job);
void insert_once(const Job& job);
/// An insertion as the form makes it: the checks against the control file (where the block goes,
/// the names taken there), then the insertion.
void form_insert_once(const Job& job);
void read_settings_once();
/// The listing as the editor shows it, drawn on `con`.
void list_areas_once(const Job& job, base::term::Console& con);
/// A whole editor run through shell::run, keys already queued on `terminal`; returns its exit code.
int editor_run_once(base::term::Terminal& terminal);

}  // namespace bench

#endif  // BENCH_BENCH_FILES_H_
