#include "shell/editor_loop.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "areas/area_format.h"
#include "areas/model/new_area.h"
#include "base/cp437.h"
#include "base/fs/disk.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/site.h"
#include "base/fs/transaction.h"
#include "base/line_end.h"
#include "base/term/console.h"
#include "base/text.h"
#include "base/version.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "shell/crlf_notice.h"
#include "shell/earlier_runs.h"
#include "shell/listing_screen.h"
#include "shell/lock_wait.h"
#include "shell/program_end.h"
#include "shell/program_log.h"
#include "shell/run_context.h"
#include "shell/screen_layout.h"
#include "shell/settings_screen.h"
#include "shell/write_guard.h"

// How this file works: start-up draws the frame, reads the settings, opens the first control
// file as a test that it can be written, lists its areas and waits at the start prompt. Each key
// but "0" starts a creation cycle in the work window: the output-file choice when several control
// files are configured, the form (a table of prompts), the checks of what Maximus would read, then
// the writer that fits the Maximus version, the log line, and the next prompt. Every status text
// goes to column 1 of the status row, padded with blanks so that it covers the text before it.

namespace shell {

namespace {

const std::string kMark = "\xFE";  // the status mark "■"
constexpr char kDoubleLine = '\xCD';
constexpr char kSingleLine = '\xC4';

// A question of the form: asked only when `asked` holds for the settings and the format of the
// chosen output file, so a field is asked in every cycle of a run or in none (for one file). A
// path is typed on the code page 437 screen and kept as the name on disk: the file system's
// bytes, UTF-8, as the terminal sent them.
struct FormRow {
  const char* prompt;
  const char* label;  // what a reason calls the field
  std::string areas::model::NewArea::*field;
  bool (*asked)(const config::Settings&, const areas::model::AreaFormat&);
  bool path = false;
};

const FormRow kForm[] = {
    {"Name of filedivision      : ", "division", &areas::model::NewArea::division,
     [](const config::Settings&, const areas::model::AreaFormat& f) { return f.asks_division(); }},
    {"ACS (Level)               : ", "ACS", &areas::model::NewArea::acs,
     [](const config::Settings& s, const areas::model::AreaFormat&) { return s.ask_acs; }},
    {"Name of filearea (short!) : ", "name", &areas::model::NewArea::name,
     [](const config::Settings&, const areas::model::AreaFormat&) { return true; }},
    {"Description               : ", "description", &areas::model::NewArea::desc,
     [](const config::Settings&, const areas::model::AreaFormat&) { return true; }},
    {"Download directory        : ", "download directory", &areas::model::NewArea::download,
     [](const config::Settings&, const areas::model::AreaFormat&) { return true; }, true},
    {"Filelist-path             : ", "filelist path", &areas::model::NewArea::filelist,
     [](const config::Settings& s, const areas::model::AreaFormat&) { return s.ask_fl_path; },
     true},
    {"Upload-path               : ", "upload path", &areas::model::NewArea::upload,
     [](const config::Settings& s, const areas::model::AreaFormat&) { return s.ask_ul_path; },
     true},
};

// The status line while the form is open.
const char* const kFormHint = "[ESC] clears a line - on an empty line it leaves the form";
// The row under "Done!": the area's name as the BBS will know it, in the form's columns.
const char* const kFullNamePrompt = "Full name on the BBS      : ";

// A status text at column 1 of the status row; `width` 0 writes it as it is.
void status(base::term::Console& con, int colour, const std::string& text, std::size_t width) {
  con.gotoxy(1, kStatusRow);
  con.textcolor(colour);
  con.write(base::pad(text, width));
}

void draw_frame(base::term::Console& con) {
  con.clrscr();
  con.textcolor(kLightCyan);
  con.textbackground(kBlue);
  con.write_line(base::pad(std::string("Tavrin {Quorvel} ") + base::kVersion, kFrameWidth));
  con.write_line(base::pad(base::kNotice, kFrameWidth));
  con.textbackground(kBlack);
  con.textcolor(kWhite);
  con.write_line(std::string(kFrameWidth, kDoubleLine));
  con.gotoxy(1, kStatusRow - 1);
  con.write(std::string(1, kSingleLine));
  con.textcolor(kLightGrey);
  con.write("status:");
  con.textcolor(kWhite);
  con.write_line(std::string(kStatusLabelDashes, kSingleLine));
  con.write_line(base::pad("Welcome to Quorvel (Tavrin) !", kWelcomeWidth));
  con.write_line(std::string(kFrameWidth, kSingleLine));
}

// One run of the editor: its settings, the area being made and the entry the cycle writes to.
class Editor {
 public:
  explicit Editor(RunContext& context) : context_(context), con_(context.console) {}

  [[noreturn]] void run();

 private:
  void creation_cycle();
  bool fill_form(const areas::model::AreaFormat& format, std::optional<std::string>& dropped);
  void show_form_hint(bool open);
  void choose_output_file();
  void show_output_menu();
  std::optional<std::string> incomplete(const areas::model::AreaFormat& format) const;
  void refuse(const std::optional<std::string>& reason);
  void name_crlf_files();
  [[noreturn]] void say_goodbye(const std::string& text, std::size_t width);

  RunContext& context_;
  base::term::Console& con_;
  config::Settings settings_;
  areas::model::NewArea area_;
  int selected_output_ = 1;  // 1 to 10
};

// The list of configured control files, one entry at a time on the status line; "0" or the end
// of the entries returns to the index prompt.
void Editor::show_output_menu() {
  to_window(con_, kWholeScreen);
  con_.gotoxy(1, kStatusRow);
  con_.write(std::string(kMenuClearWidth, ' '));
  con_.textcolor(kLightCyan);
  for (const config::OutputFile& entry : settings_.output_file) {
    if (entry.file.empty()) break;
    con_.gotoxy(1, kStatusRow);
    con_.write(std::string(kMenuEntryClearWidth, ' '));
    con_.gotoxy(1, kStatusRow);
    con_.write("FILENAME: " + base::cp437_from_path(entry.file) + " (INDEX: " + entry.index +
               ")  \xCD> [ENTER/0]");
    if (con_.read_key() == '0') break;
  }
  con_.gotoxy(1, kStatusRow);
  con_.write(std::string(kMenuClearWidth, ' '));
  to_window(con_, kWorkWindow);
  con_.gotoxy(kIndexAnswerColumn, 1);
  con_.write(std::string(kIndexAnswerBlanks, ' '));
  con_.gotoxy(kIndexAnswerColumn + 1, 1);
}

// The index prompt: one key chooses the entry whose index it is (the highest-numbered one when
// several share it); any other key keeps entry 1.
void Editor::choose_output_file() {
  con_.write("Ctl-file index (# = menu) : ");
  std::uint8_t key;
  for (;;) {
    con_.textcolor(kLightMagenta);
    key = con_.read_key();
    if (key != '#') break;
    show_output_menu();
  }
  const std::string typed(1, static_cast<char>(key));
  for (int n = 1; n <= 10; ++n) {
    const std::string& index = settings_.entry(n).index;
    if (!index.empty() && base::equal_upper(index, typed)) selected_output_ = n;
  }
  const config::OutputFile& chosen = settings_.entry(selected_output_);
  con_.gotoxy(kIndexAnswerColumn, 1);
  con_.write(" " + base::cp437_from_path(chosen.file) + " ");
  con_.textcolor(kLightGreen);
  con_.write("(INDEX: ");
  con_.textcolor(kLightMagenta);
  con_.write(chosen.index);
  con_.textcolor(kLightGreen);
  con_.write_line(")");
}

std::optional<std::string> Editor::incomplete(const areas::model::AreaFormat& format) const {
  // Division support with Maximus 2.xx asks no division, and no area can go into one.
  if (!format.takes_areas())
    return std::string("FD-SUPPORT YES needs VERSION 3 - a 2.xx file has no divisions");
  // An entry chosen by an index whose OUTPUT_FILE line named no file has no control file: the
  // empty name would send the block to the screen and log an area that is nowhere.
  if (settings_.entry(selected_output_).file.empty()) {
    return "index " + settings_.entry(selected_output_).index +
           ": its OUTPUT_FILE line names no file";
  }
  if (area_.name.empty()) return std::string("name: empty - every area needs one");
  if (area_.download.empty())
    return std::string("download directory: empty - every area needs one");
  return std::nullopt;
}

// The refusal of an area: nothing is written or logged; the reason goes on the line below.
void Editor::refuse(const std::optional<std::string>& reason) {
  con_.textcolor(kLightRed);
  con_.write_line("Can't create filearea. - input procedure failed!");
  if (reason) {
    con_.textcolor(kYellow);
    // Broken between words to the window's width; a full row moves the cursor on by itself. The
    // reason is measured as the console shows it: a name's control characters escaped.
    constexpr std::size_t kWidth = kWorkWindow.x2 - kWorkWindow.x1 + 1;
    const std::string shown = base::escape_controls(*reason, base::TextCode::kCp437);
    for (const std::string& line : base::wrap_at_blanks(shown, kWidth)) {
      con_.write(line);
      if (line.size() < kWidth) con_.write_line();
    }
  }
  con_.delay(kRefusalPauseMs);
}

// Each configured control file with CR LF line ends is named once, on the status line. The notice
// is longer than the row: its hint in brackets goes onto the frame's line below it for the pause;
// then the status line is cleared and the frame drawn again.
void Editor::name_crlf_files() {
  constexpr std::size_t kRow = kFrameWidth;
  std::set<std::pair<dev_t, ino_t>> seen;  // two entries may name one file in two ways
  for (int n = 1; n <= 10; ++n) {
    const config::OutputFile& entry = settings_.entry(n);
    const std::string path = settings_.control_file(n);
    struct stat st {};
    // An areas.toml may have CR LF line ends: the BBS reads them as TOML does.
    if (entry.file.empty() || settings_.syntax_of(n) == config::Syntax::kNg) continue;
    if (::stat(path.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) continue;
    if (!base::is_crlf_file(path)) continue;
    const std::string text = crlf_notice(base::cp437_from_path(entry.file));
    std::size_t cut = text.size() <= kRow ? text.size() : text.rfind(" (", kRow);
    if (cut == std::string::npos || cut == 0) cut = kRow;  // a name too long for the row
    status(con_, kLightRed, text.substr(0, cut), kRow);
    con_.gotoxy(1, kStatusRow + 1);
    const std::size_t rest = cut < text.size() && text[cut] == ' ' ? cut + 1 : cut;
    con_.write(text.substr(rest, kRow));
    con_.delay(kCrLfNoticePauseMs);
    status(con_, kLightRed, "", kRow);
    con_.gotoxy(1, kStatusRow + 1);
    con_.textcolor(kWhite);
    con_.write(std::string(kRow, kSingleLine));
  }
}

// The hint stands on the status line while the form is open, and goes with it.
void Editor::show_form_hint(bool open) {
  const int x = con_.where_x();
  const int y = con_.where_y();
  const int colour = con_.screen().text_color();
  to_window(con_, kWholeScreen);
  status(con_, kLightGrey, open ? kFormHint : "", kStartPromptWidth);
  to_window(con_, kWorkWindow);
  con_.gotoxy(x, y);
  con_.textcolor(colour);
}

// Asks the fields the settings and the format call for. False when the sysop left the form
// (Escape on an empty line); `dropped` then says nothing, else the first character typed that
// the form could not take, as a reason.
bool Editor::fill_form(const areas::model::AreaFormat& format,
                       std::optional<std::string>& dropped) {
  for (const FormRow& row : kForm) {
    if (!row.asked(settings_, format)) continue;
    con_.textcolor(kWhite);
    con_.write(row.prompt);
    con_.textcolor(kLightMagenta);
    const std::optional<std::string> typed = con_.read_line_or_leave();
    if (!typed) return false;
    area_.*row.field = row.path ? base::cp437_as_utf8(*typed) : *typed;
    if (!dropped) dropped = con_.dropped_reason(row.label);
  }
  // Blanks around the name and the division do not count, for Maximus and NG alike.
  areas::model::trim_around(area_);
  return true;
}

void Editor::creation_cycle() {
  to_window(con_, kWorkWindow);
  con_.clrscr();
  con_.textcolor(kWhite);
  selected_output_ = 1;
  if (settings_.several_output_files) choose_output_file();

  // The one place that decides how the chosen file is checked and written.
  const std::unique_ptr<areas::model::AreaFormat> format =
      areas::format_for(settings_, selected_output_);
  if (!settings_.ask_acs) area_.acs = settings_.acs;
  show_form_hint(true);
  std::optional<std::string> dropped;
  const bool filled = fill_form(*format, dropped);
  show_form_hint(false);
  if (!filled) {
    // Left with nothing written: the form goes, the start prompt follows.
    con_.clrscr();
    return;
  }
  con_.write_line();
  con_.textcolor(kYellow);

  if (const std::optional<std::string> reason = incomplete(*format)) {
    refuse(reason);
    return;
  }
  if (dropped) {
    refuse(dropped);
    return;
  }
  // Checked against what Maximus reads before anything is written: an area it would read
  // otherwise than typed is refused with its reason.
  if (const std::optional<std::string> reason = format->check_fields(area_)) {
    refuse(reason);
    return;
  }
  // Another run may write the same control file or log at the same moment: both are written under
  // their locks, and the control file is checked and written as it stands then.
  const std::string path = settings_.control_file(selected_output_);
  const std::string file =
      base::cp437_from_path(settings_.entry(selected_output_).file);  // as reasons show it
  std::vector<std::string> locked = {path};
  if (!settings_.logfile.empty()) locked.push_back(settings_.logfile);
  check_writes_for_configuration(settings_, editor_config_file(context_.command_line), locked);
  base::fs::Disk& disk = base::fs::real_disk();
  std::string busy;
  const std::optional<base::fs::FileLock> lock = wait_for_lock(
      con_,
      [&](std::string& b) {
        return base::fs::lock_for_writing(locked, settings_.files_written(), disk, &b);
      },
      busy);
  if (!lock) {
    refuse(busy + ": locked by another process - try again");
    return;
  }
  check_writes_for_configuration(settings_, editor_config_file(context_.command_line), *lock);
  base::fs::LockedFile& ctl = lock->file(0);
  const areas::model::FileCheck checked = format->check_in_file(area_, ctl, file);
  if (checked.refusal) {
    refuse(checked.refusal);
    return;
  }
  con_.write_line("Writing filearea ...");
  // The area and its log line in one transaction, as /import writes its rows: both land or
  // neither, and only once they are on disk is the area reported done.
  {
    base::fs::Transaction transaction(disk);
    format->prepare(area_, checked, ctl, transaction, disk);
    if (!settings_.logfile.empty())
      prepare_log_lines(lock->file(1), {log_line_for(area_)}, transaction, disk);
    transaction.commit();
  }
  if (settings_.logfile.empty()) show_log_line(con_, log_line_for(area_));
  con_.write_line();
  con_.textcolor(kLightMagenta);
  con_.write_line("Done!");
  // No line end behind it: the window scrolls no further than it did for "Done!".
  con_.textcolor(kWhite);
  con_.write(kFullNamePrompt);
  con_.textcolor(kLightGreen);
  con_.write(checked.full_name);
}

void Editor::say_goodbye(const std::string& text, std::size_t width) {
  status(con_, kYellow, text, width);
  con_.delay(kGoodbyePauseMs);
  con_.textcolor(kLightGrey);
  con_.gotoxy(1, kFarewellRow);
  stop_program("NONE", "");
}

void Editor::run() {
  // A configuration without CHECK_FCTL lists the areas.
  config::Settings preset;
  preset.check_fctl = true;
  const std::string config_file = editor_config_file(context_.command_line);
  // PAUSES NO takes out the pauses of the start-up, those before the reading proper too.
  con_.set_pauses(config::read_pauses(config_file));

  draw_frame(con_);
  con_.delay(kFramePauseMs);
  con_.gotoxy(1, kStatusRow);
  con_.textcolor(kLightRed);
  con_.delay(kStatusPauseMs);
  status(con_, kLightRed, kMark + " Accessing TAVR.CFG ! Please wait ...", kStatusWidth);
  settings_ = load_settings(con_, config_file, preset, context_.command_line.create_switch,
                            {kStatusRow, true});

  con_.textcolor(kLightRed);
  con_.delay(kStatusPauseMs);
  status(con_, kLightRed, kMark + " Reading TAVR.CFG ...", kStatusWidth);
  con_.delay(kStatusPauseMs);
  status(con_, kLightRed, kMark + " Checking / Accessing files ...", kStatusWidth);
  // Files that the configuration's writers could not write themselves are not written for them;
  // then a write of an earlier run that was killed in the middle is finished before anything else.
  check_writes_for_configuration(settings_, config_file, settings_.files_written());
  finish_earlier_runs(settings_.files_written());
  // The test that the first control file can be written: it stays open until the operator ends
  // the run. Nothing is written or cut through it (another run may be writing the file meanwhile:
  // only the writers, under the lock, change it).
  struct stat access_status {};
  const base::fs::UniqueFd access_test = base::fs::open_writable(
      base::fs::find_site(settings_.control_file(1)), access_status, base::fs::real_disk());
  con_.delay(kAccessPauseMs);

  int version_colour = kLightRed;
  if (settings_.check_fctl) {
    const std::unique_ptr<areas::model::AreaFormat> first = areas::format_for(settings_, 1);
    // The message names the kind of file the sysop has: Maximus NG has no FILEAREA.CTL.
    const char* kind = first->syntax() == config::Syntax::kNg ? "areas.toml" : "FILEAREA.CTL";
    status(con_, kLightRed, kMark + " Tavrin is reading your " + kind + " now. - Please wait ...",
           kListingStatusWidth);
    con_.delay(kStatusPauseMs);
    if (!show_area_listing(con_, settings_.control_file(1), kStatusRow, *first)) {
      version_colour = kLightGreen;
    }
    con_.delay(kAfterListingPauseMs);
  }
  status(con_, version_colour, kMark + " Your BBS (Maximus) version: ", 0);
  con_.textcolor(kLightMagenta);
  con_.write(settings_.version_label() + std::string(kVersionBlanks, ' '));
  con_.delay(kVersionPauseMs);
  name_crlf_files();

  status(con_, kLightGrey, "Press [ENTER] for start or [0] for end", kStartPromptWidth);
  if (con_.read_key() == '0') say_goodbye("Thanks for using Quorvel!", kFirstGoodbyeWidth);

  for (;;) {
    creation_cycle();
    to_window(con_, kWholeScreen);
    status(con_, kLightGrey, "Press [ENTER] for start or [0] for end !", kNextPromptWidth);
    if (con_.read_key() == '0')
      say_goodbye("Thanks for using Tavrin {Quorvel}!", kLastGoodbyeWidth);
    con_.delay(kNextCyclePauseMs);
  }
}

}  // namespace

void run_editor(RunContext& context) { Editor(context).run(); }

}  // namespace shell
