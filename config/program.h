#ifndef CONFIG_PROGRAM_H_
#define CONFIG_PROGRAM_H_

#include <array>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/text_file.h"

// The records and values that live for a whole run of the program. One Program is made by the
// entry and handed to every run; nothing here is global, so a test can make as many as it likes.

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
};

/// The file area being created; every field at most 255 characters.
struct NewArea {
  std::string division;
  std::string acs;
  std::string name;
  std::string desc;
  std::string download;
  std::string filelist;
  std::string upload;
};

/// Everything a run shares: the console, the first two command-line parameters, the settings,
/// the area being made and the files that stay open between steps.
struct Program {
  explicit Program(base::Console& console_, std::vector<std::string> args = {})
      : console(console_),
        param1(args.size() > 0 ? args[0].substr(0, 255) : std::string()),
        param2(args.size() > 1 ? args[1].substr(0, 255) : std::string()) {}

  base::Console& console;
  std::string param1;  // the first command-line parameter, or empty
  std::string param2;  // the second, or empty
  std::string config_file = "tavr.cfg";
  int selected_output = 1;  // 1 to 10
  bool check_mode = false;
  Settings settings;
  NewArea new_area;
  base::TextFile ctl_file;  // appends blocks; open across the cycles of an editor run
  bool insertion_files_open = false;
  base::TextFile insertion_ctl_file;
  base::TextFile insertion_tmp_file;

  /// The entry `selected_output` of the output-file table.
  const OutputFile& selected() const { return settings.output_file[selected_output - 1]; }
  /// `bbspath` directly followed by the file of entry `n` (1 to 10).
  std::string control_file(int n) const { return settings.bbspath + settings.output_file[n - 1].file; }
};

/// The program's version as the screens and files show it ("\xE1" is the code page 437 "ß").
inline constexpr const char* kVersion = "V1.20.\xE1" "4 for OS/2";
/// The maker's notice line on the title screens and in the files Tavrin writes.
inline constexpr const char* kNotice = "(c) the Tavrin authors - see README.md";

}  // namespace config

#endif  // CONFIG_PROGRAM_H_
