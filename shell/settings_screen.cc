/*
 * Reads the configuration with config::read_settings and returns the settings when nothing refused
 * them. Once a file was read, the cursor goes to column 1 of the message row in yellow, so a
 * refusal's texts land there and an accepted file leaves that spot to the caller.
 */
#include "shell/settings_screen.h"

#include "base/term/console.h"
#include "config/config_file.h"
#include "shell/program_end.h"
#include "shell/screen_layout.h"

namespace shell {

config::Settings load_settings(base::term::Console& con, const std::string& config_file,
                               config::Settings preset, bool create_switch, SettingsRows rows) {
  config::SettingsResult result =
      config::read_settings(config_file, std::move(preset), create_switch);
  if (result.file_read) {
    con.textcolor(kYellow);
    con.gotoxy(1, rows.message_row);
  }
  if (!result.refusal) return std::move(result.settings);

  const config::Refusal& r = *result.refusal;
  if (r.texts.size() == 2) {
    // An unsupported version: two texts with their pauses before the stop.
    con.write(r.texts[0]);
    con.delay(kVersionTextPauseMs);
    if (rows.hint_on_own_row) con.gotoxy(1, kVersionHintRow);
    con.write(r.texts[1]);
    con.delay(kVersionHintPauseMs);
    con.gotoxy(1, kFarewellRow);
    con.textcolor(kLightGrey);
  }
  // Every refusal ends here, the two-text case after its screen; stop_program ends the run, as the
  // tests see it throw StopRequest.
  stop_program(r.code, r.message);
}

}  // namespace shell
