#ifndef SHELL_SETTINGS_SCREEN_H_
#define SHELL_SETTINGS_SCREEN_H_

#include <string>

#include "config/settings.h"

namespace base::term {
class Console;
}  // namespace base::term

namespace shell {

/// Where the texts of a configuration refusal go: the message row (column 1), and whether the
/// second text of an unsupported version goes to its own row (the editor) or follows the first
/// (the check run).
struct SettingsRows {
  int message_row;
  bool hint_on_own_row;
};

/// Reads the configuration `config_file` over `preset` (the create switch makes a missing first
/// control file) and returns the usable settings. Once the file is read the cursor stands at
/// column 1 of the message row in yellow, where a refusal's texts appear; a refusal then ends the
/// run through the stop routine.
config::Settings load_settings(base::term::Console& con, const std::string& config_file,
                               config::Settings preset, bool create_switch, SettingsRows rows);

}  // namespace shell

#endif  // SHELL_SETTINGS_SCREEN_H_
