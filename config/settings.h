#ifndef CONFIG_SETTINGS_H_
#define CONFIG_SETTINGS_H_

#include <array>
#include <string>

namespace config {

/// One entry of the output-file table: a one-character index (upper case) and a control file
/// name relative to the BBS path.
struct OutputFile {
  std::string index;
  std::string file;
};

/// The settings of the configuration file; every text at most 255 characters.
struct Settings {
  std::string name;
  std::string bbspath;
  std::string logfile;
  std::string acs;
  std::string version;        // "2", "3", or empty without a VERSION line
  std::string version_label;  // "[1.xx/2.xx]", "[3.xx or newer]", "[NOT DETECTED]" or empty
  std::string upload_path;
  bool ask_ul_path = false;
  bool ask_fl_path = false;
  std::string filebase_path;
  bool add_fb_path = false;
  bool check_fctl = false;
  bool ask_acs = false;
  bool fd_support = false;
  std::array<OutputFile, 10> output_file{};  // entries 1 to 10 are output_file[0] to [9]
  int output_file_count = 0;
  bool several_output_files = false;

  /// Entry `n` (1 to 10) of the output-file table.
  const OutputFile& entry(int n) const { return output_file[static_cast<std::size_t>(n - 1)]; }
  /// `bbspath` directly followed by the file of entry `n` (1 to 10): the control file's name.
  std::string control_file(int n) const { return bbspath + entry(n).file; }
};

}  // namespace config

#endif  // CONFIG_SETTINGS_H_
