#ifndef CONFIG_CONFIG_FILE_H_
#define CONFIG_CONFIG_FILE_H_

#include <string>

namespace base {
class TextFile;
}

namespace config {

struct Program;
struct Settings;

/// Reads lines until one is not a ";" comment, the end of the file is reached, or 51 lines have
/// been read in this call; returns the last line read.
std::string read_config_line(base::TextFile& file);

/// Reads the key lines of the open configuration `file` to its end into `settings`, without
/// validating them: each key that a line holds sets its field, as the reader always has.
void read_keys(base::TextFile& file, Settings& settings);

/// Reads `program.config_file` into `program.settings` and validates it; may create the first
/// control file when "/CF" or "-CF" is a parameter. Returns only with usable settings; every
/// refusal ends the run through base::stop_program.
void read_settings(Program& program);

}  // namespace config

#endif  // CONFIG_CONFIG_FILE_H_
