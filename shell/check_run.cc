#include "shell/check_run.h"

#include <string>

#include "areas/area_format.h"
#include "base/cp437.h"
#include "base/term/console.h"
#include "base/text.h"
#include "base/version.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "shell/earlier_runs.h"
#include "shell/listing_screen.h"
#include "shell/program_end.h"
#include "shell/run_context.h"
#include "shell/screen_layout.h"
#include "shell/settings_screen.h"

namespace shell {

namespace {

// The turning bar shown before the file is read; the pause belongs to the run's look.
constexpr const char* kBar[] = {"\xB3", "/", "\xC4", "\xB3", "-", "\\", "\xB3", "END"};
constexpr int kBarColumn = 22;
constexpr int kBarRow = 5;
// The check always reads tavr.cfg in the current directory.
constexpr const char* kCheckConfig = "tavr.cfg";

}  // namespace

void run_check(RunContext& context) {
  base::term::Console& con = context.console;
  // The check's pauses all come before the reading proper: PAUSES NO is looked up first.
  con.set_pauses(config::read_pauses(kCheckConfig));
  con.clrscr();

  con.textcolor(kLightCyan);
  con.write_line(std::string("\xFE Tavrin {Quorvel} ") + base::kVersion);
  con.write_line(std::string("\xFE ") + base::kNotice);
  con.write_line();

  con.textcolor(kLightRed);
  con.write("Reading TAVR.CFG ... ");
  con.textcolor(kLightBlue);
  con.delay(kCheckReadingPauseMs);
  con.write_line("Done.");

  con.textcolor(kLightRed);
  con.write("Checking config  ... ");
  con.textcolor(kWhite);
  for (const char* step : kBar) {
    con.gotoxy(kBarColumn, kBarRow);
    con.write(step);
    con.delay(kCheckBarStepMs);
  }

  // Nothing presets CHECK_FCTL here: without the line the control file is not read. Only the
  // second parameter can be /cf.
  const config::Settings settings =
      load_settings(con, kCheckConfig, config::Settings{}, context.command_line.create_switch,
                    {kCheckMessageRow, false});

  // A write of an earlier run that was killed in the middle: the check changes nothing, so it
  // stays for the run that will finish it, and the half-written file is not listed.
  const auto pending = pending_writes(settings.files_written());
  if (!pending.empty()) {
    con.textcolor(kLightRed);
    for (const auto& [file, text] : pending) {
      con.write_line();
      con.write_line(
          base::cp437_from_path(base::escape_controls(file + ": " + text, base::TextCode::kUtf8)));
    }
    con.textcolor(kLightGrey);
    con.write_line();
    end_program(1);
  }
  con.textcolor(kLightGreen);
  if (settings.check_fctl) {
    show_area_listing(con, settings.control_file(1), kCheckListingRow,
                      *areas::format_for(settings, 1));
  }

  con.textcolor(kLightMagenta);
  con.write_line();
  con.write_line();
  con.write_line("No errors found!");
  con.textcolor(kLightGrey);
  con.write_line();
  end_program(0);
}

}  // namespace shell
