#include "shell/editor_loop.h"

#include <cstdint>
#include <optional>
#include <string>

#include "areas/area_check.h"
#include "areas/block_writer.h"
#include "areas/control_listing.h"
#include "areas/division_insert.h"
#include "base/program_end.h"
#include "base/text.h"
#include "config/config_file.h"
#include "config/program.h"
#include "shell/program_log.h"

// How this file works: start-up draws the frame, reads the settings, opens the first control
// file as a test that it can be written, lists its areas and waits at the start prompt. Each key
// but "0" starts a creation cycle in the work window (columns 1-65, rows 4-14): the output-file
// choice when several control files are configured, the form (a table of prompts), then the
// writer that fits the Maximus version, the log line, and the next prompt. Every status text
// goes to column 1 of row 16, padded with blanks so that it covers the text before it.

namespace shell {

namespace {

const std::string kMark = "\xFE";  // the status mark "■"
constexpr char kDoubleLine = '\xCD';
constexpr char kSingleLine = '\xC4';
constexpr int kStatusRow = 16;

// A question of the form: asked only when `asked` holds for the settings, so a field is asked in
// every cycle of a run or in none.
struct FormRow {
  const char* prompt;
  std::string config::NewArea::*field;
  bool (*asked)(const config::Settings&);
};

const FormRow kForm[] = {
    {"Name of filedivision      : ", &config::NewArea::division,
     [](const config::Settings& s) { return s.fd_support && s.version == "3"; }},
    {"ACS (Level)               : ", &config::NewArea::acs,
     [](const config::Settings& s) { return s.ask_acs; }},
    {"Name of filearea (short!) : ", &config::NewArea::name,
     [](const config::Settings&) { return true; }},
    {"Description               : ", &config::NewArea::desc,
     [](const config::Settings&) { return true; }},
    {"Download directory        : ", &config::NewArea::download,
     [](const config::Settings&) { return true; }},
    {"Filelist-path             : ", &config::NewArea::filelist,
     [](const config::Settings& s) { return s.ask_fl_path; }},
    {"Upload-path               : ", &config::NewArea::upload,
     [](const config::Settings& s) { return s.ask_ul_path; }},
};

// The writer for a Maximus version; version "2" does not look at division support.
struct Writer {
  const char* version;
  bool fd_support;
  void (*write)(config::Program&);
};

const Writer kWriters[] = {
    {"3", false, areas::append_filearea_block},
    {"3", true, [](config::Program& p) { areas::insert_area_in_division(p); }},
    {"2", false, areas::append_area_block},
    {"2", true, areas::append_area_block},
};

const Writer* writer_for(const config::Settings& s) {
  for (const Writer& w : kWriters) {
    if (s.version == w.version && s.fd_support == w.fd_support) return &w;
  }
  return nullptr;
}

// A status text at column 1 of row 16; `width` 0 writes it as it is.
void status(base::Console& con, int colour, const std::string& text, std::size_t width) {
  con.gotoxy(1, kStatusRow);
  con.textcolor(colour);
  con.write(base::pad(text, width));
}

void work_window(base::Console& con) { con.window(1, 4, 65, 14); }
void whole_screen(base::Console& con) { con.window(1, 1, 80, 25); }

// The configuration name: a parameter that is not the create switch is taken as "/cfg=<file>"
// and loses its first five characters; the second parameter wins over the first.
void take_config_name(config::Program& program) {
  for (const std::string* param : {&program.param1, &program.param2}) {
    if (param->empty()) continue;
    const std::string up = base::upstr(*param);
    if (up == "/CF" || up == "-CF") continue;
    std::string name = *param;
    base::delete_str(name, 1, 5);
    program.config_file = name;
  }
}

void draw_frame(base::Console& con) {
  con.clrscr();
  con.textcolor(11);
  con.textbackground(1);
  con.write_line(base::pad(std::string("Tavrin {Quorvel} ") + config::kVersion, 79));
  con.write_line(base::pad(config::kNotice, 79));
  con.textbackground(0);
  con.textcolor(15);
  con.write_line(std::string(79, kDoubleLine));
  con.gotoxy(1, 15);
  con.write(std::string(1, kSingleLine));
  con.textcolor(7);
  con.write("status:");
  con.textcolor(15);
  con.write_line(std::string(71, kSingleLine));
  con.write_line(base::pad("Welcome to Quorvel (Tavrin) !", 67));
  con.write_line(std::string(79, kSingleLine));
}

// The list of configured control files, one entry at a time on the status line; "0" or the end
// of the entries returns to the index prompt.
void show_output_menu(config::Program& program) {
  base::Console& con = program.console;
  whole_screen(con);
  con.gotoxy(1, kStatusRow);
  con.write(std::string(63, ' '));
  con.textcolor(11);
  for (const config::OutputFile& entry : program.settings.output_file) {
    if (entry.file.empty()) break;
    con.gotoxy(1, kStatusRow);
    con.write(std::string(62, ' '));
    con.gotoxy(1, kStatusRow);
    con.write("FILENAME: " + entry.file + " (INDEX: " + entry.index + ")  \xCD> [ENTER/0]");
    if (con.read_key() == '0') break;
  }
  con.gotoxy(1, kStatusRow);
  con.write(std::string(63, ' '));
  work_window(con);
  con.gotoxy(28, 1);
  con.write(std::string(27, ' '));
  con.gotoxy(29, 1);
}

// The index prompt: one key chooses the entry whose index it is (the highest-numbered one when
// several share it); any other key keeps entry 1.
void choose_output_file(config::Program& program) {
  base::Console& con = program.console;
  con.write("Ctl-file index (# = menu) : ");
  std::uint8_t key;
  for (;;) {
    con.textcolor(13);
    key = con.read_key();
    if (key != '#') break;
    show_output_menu(program);
  }
  const std::string typed = base::upstr(std::string(1, static_cast<char>(key)));
  for (int n = 1; n <= 10; ++n) {
    const std::string& index = program.settings.output_file[n - 1].index;
    if (!index.empty() && base::upstr(index) == typed) program.selected_output = n;
  }
  const config::OutputFile& chosen = program.selected();
  con.gotoxy(28, 1);
  con.write(" " + chosen.file + " ");
  con.textcolor(10);
  con.write("(INDEX: ");
  con.textcolor(13);
  con.write(chosen.index);
  con.textcolor(10);
  con.write_line(")");
}

std::string log_line(const config::NewArea& area) {
  std::string line = base::join("name of filearea: ", area.name);
  line = base::join(line, " (");
  line = base::join(line, area.desc);
  line = base::join(line, ")");
  const std::string path = base::upstr(base::join(base::join(" [PATH: ", area.download), "]"));
  return base::join(line, path);
}

bool complete(const config::Program& program) {
  const config::NewArea& area = program.new_area;
  if (area.name.empty() || area.download.empty()) return false;
  // An entry chosen by an index whose OUTPUT_FILE line named no file has no control file: the
  // empty name would send the block to the screen and log an area that is nowhere.
  if (program.selected().file.empty()) return false;
  return !(program.settings.fd_support && area.division.empty());
}

// The refusal of an area: nothing is written or logged. Empty fields need no reason; a broken
// rule of Maximus gets one on the line below.
void refuse(base::Console& con, const std::optional<std::string>& reason) {
  con.textcolor(12);
  con.write_line("Can't create filearea. - input procedure failed!");
  if (reason) {
    con.textcolor(14);
    con.write_line(*reason);
  }
  con.delay(650);
}

void creation_cycle(config::Program& program) {
  base::Console& con = program.console;
  const config::Settings& settings = program.settings;
  config::NewArea& area = program.new_area;

  work_window(con);
  con.clrscr();
  con.textcolor(15);
  program.selected_output = 1;
  if (settings.several_output_files) choose_output_file(program);

  if (!settings.ask_acs) area.acs = settings.acs;
  for (const FormRow& row : kForm) {
    if (!row.asked(settings)) continue;
    con.textcolor(15);
    con.write(row.prompt);
    con.textcolor(13);
    area.*row.field = con.read_line();
  }
  con.write_line();
  con.textcolor(14);

  // Without a writer for the configured version nothing could reach the disk, so such an area is
  // refused like an incomplete one instead of being logged as made.
  const Writer* writer = writer_for(settings);
  if (!complete(program) || writer == nullptr) {
    refuse(con, std::nullopt);
    return;
  }
  // Checked against what Maximus reads before anything is written: a block it would read
  // otherwise than typed is refused with its reason.
  const bool into_division = settings.fd_support && settings.version == "3";
  if (const std::optional<std::string> reason =
          areas::check_new_area(settings, area, into_division,
                                program.control_file(program.selected_output), program.selected().file)) {
    refuse(con, reason);
    return;
  }
  con.write_line("Writing filearea ...");
  // The writers have the block on disk when they return; only then is the area logged and
  // reported done.
  writer->write(program);
  write_log_line(settings.logfile, log_line(area));
  con.write_line();
  con.textcolor(13);
  con.write_line("Done!");
}

[[noreturn]] void say_goodbye(base::Console& con, const std::string& text, std::size_t width) {
  status(con, 14, text, width);
  con.delay(1600);
  con.textcolor(7);
  con.gotoxy(1, 20);
  base::stop_program("NONE", "");
}

}  // namespace

void run_editor(config::Program& program) {
  base::Console& con = program.console;
  config::Settings& settings = program.settings;

  settings.output_file_count = 0;
  settings.several_output_files = false;
  program.insertion_files_open = false;
  settings.check_fctl = true;  // a configuration without CHECK_FCTL lists the areas
  program.config_file = "tavr.cfg";
  program.check_mode = false;
  settings.logfile.clear();
  settings.fd_support = false;
  take_config_name(program);
  settings.bbspath.clear();

  draw_frame(con);
  con.delay(1000);
  con.gotoxy(1, kStatusRow);
  con.textcolor(12);
  con.delay(900);
  status(con, 12, kMark + " Accessing TAVR.CFG ! Please wait ...", 60);
  config::read_settings(program);

  con.textcolor(12);
  con.delay(900);
  status(con, 12, kMark + " Reading TAVR.CFG ...", 60);
  con.delay(900);
  status(con, 12, kMark + " Checking / Accessing files ...", 60);
  // The first control file stays open for appending from here to the end of the run.
  program.ctl_file.bind(program.control_file(1));
  program.ctl_file.open_append();
  con.delay(1000);

  int version_colour = 12;
  if (settings.check_fctl) {
    status(con, 12, kMark + " Tavrin is reading your FILEAREA.CTL now. - Please wait ...", 61);
    con.delay(900);
    if (!areas::list_areas(program)) version_colour = 10;
    con.delay(100);
  }
  status(con, version_colour, kMark + " Your BBS (Maximus) version: ", 0);
  con.textcolor(13);
  con.write(settings.version_label + std::string(15, ' '));
  con.delay(1200);

  status(con, 7, "Press [ENTER] for start or [0] for end", 63);
  if (con.read_key() == '0') say_goodbye(con, "Thanks for using Quorvel!", 62);

  for (;;) {
    creation_cycle(program);
    whole_screen(con);
    status(con, 7, "Press [ENTER] for start or [0] for end !", 60);
    if (con.read_key() == '0') {
      if (program.ctl_file.is_open()) program.ctl_file.close();
      say_goodbye(con, "Thanks for using Tavrin {Quorvel}!", 59);
    }
    con.delay(200);
  }
}

}  // namespace shell
