#include "config/check_run.h"

#include <string>

#include "areas/control_listing.h"
#include "base/console.h"
#include "base/program_end.h"
#include "config/config_file.h"
#include "config/program.h"

namespace config {

namespace {

// The turning bar shown before the file is read; the pause belongs to the run's look.
constexpr const char* kBar[] = {"\xB3", "/", "\xC4", "\xB3", "-", "\\", "\xB3", "END"};
constexpr int kBarColumn = 22;
constexpr int kBarRow = 5;
constexpr int kBarStepMs = 800;

}  // namespace

void run_check(Program& program) {
  base::Console& con = program.console;
  con.clrscr();
  // From here on the reader and the area listing put their texts on the rows of this screen.
  program.check_mode = true;

  con.textcolor(11);
  con.write_line(std::string("\xFE Tavrin {Quorvel} ") + kVersion);
  con.write_line(std::string("\xFE ") + kNotice);
  con.write_line();

  con.textcolor(12);
  con.write("Reading TAVR.CFG ... ");
  con.textcolor(9);
  con.delay(2500);
  con.write_line("Done.");

  con.textcolor(12);
  con.write("Checking config  ... ");
  con.textcolor(15);
  for (const char* step : kBar) {
    con.gotoxy(kBarColumn, kBarRow);
    con.write(step);
    con.delay(kBarStepMs);
  }

  // Leaves colour 14 and the cursor at column 1 of row 6, or ends the run with its refusal.
  read_settings(program);

  con.textcolor(10);
  if (program.settings.check_fctl) areas::list_areas(program);

  con.textcolor(13);
  con.write_line();
  con.write_line();
  con.write_line("No errors found!");
  con.textcolor(7);
  con.write_line();
  base::end_program(0);
}

}  // namespace config
