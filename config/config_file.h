#ifndef CONFIG_CONFIG_FILE_H_
#define CONFIG_CONFIG_FILE_H_

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"

namespace base {
class LineReader;
}  // namespace base

// The configuration file's reader. It reads and validates and hands back what it found; it shows
// nothing and ends nothing: the runs draw a refusal and stop. File errors end the run by the
// file-error rule (base/fs/file_error.h).

namespace config {

/// Reads lines until one is not a ";" comment, the end of the file is reached, or 51 lines have
/// been read in this call; returns the last line read.
std::string read_config_line(base::LineReader& file);

/// Reads the key lines of the open configuration `file` to its end into `settings`, without
/// validating them: each key that a line holds sets its field, as the reader always has.
void read_keys(base::LineReader& file, Settings& settings);

/// The PAUSES switch of the configuration `config_file` (on without the line), read ahead of
/// read_settings so that the pauses before the reading proper follow it too. Shows nothing,
/// refuses nothing and ends nothing: a file that is missing or cannot be read keeps the pauses
/// on, and read_settings then says what is wrong with it.
bool read_pauses(const std::string& config_file);

/// Why a configuration cannot be used: the stop routine's code and message, and the texts shown
/// before the stop (an unsupported version has two).
struct Refusal {
  std::string code;
  std::string message;
  std::vector<std::string> texts;
};

/// What reading the configuration gave.
struct SettingsResult {
  Settings settings;               ///< as far as it was read, also when refused
  std::optional<Refusal> refusal;  ///< empty: the settings are usable
  bool file_read = false;          ///< false only when there was no configuration file
};

/// Reads `config_file` over `preset` (the caller presets check_fctl) and validates it, in this
/// order: the file exists (000), entry 1 has a file (054), a name (088), a supported version
/// (?77), a file-base path (023), the first control file exists (011). The refusals that concern a
/// file name the path tried in brackets (in code page 437, as the screen shows it). With
/// `create_control_file` a missing first control file is first created empty.
SettingsResult read_settings(const std::string& config_file, Settings preset,
                             bool create_control_file);

}  // namespace config

#endif  // CONFIG_CONFIG_FILE_H_
