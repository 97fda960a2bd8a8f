#ifndef CONFIG_CONFIG_FILE_H_
#define CONFIG_CONFIG_FILE_H_

#include <string>

namespace base {
class TextFile;
}

namespace config {

struct Program;

/// Reads lines until one is not a ";" comment, the end of the file is reached, or 51 lines have
/// been read in this call; returns the last line read.
std::string read_config_line(base::TextFile& file);

/// Reads `program.config_file` into `program.settings` and validates it; may create the first
/// control file when "/CF" or "-CF" is a parameter. Returns only with usable settings; every
/// refusal ends the run through base::stop_program.
void read_settings(Program& program);

}  // namespace config

#endif  // CONFIG_CONFIG_FILE_H_
