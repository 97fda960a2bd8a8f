#ifndef CONFIG_SETTINGS_H_
#define CONFIG_SETTINGS_H_

#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/syntax.h"

namespace config {

/// One entry of the output-file table: a one-character index (upper case) and a control file
/// name relative to the BBS path.
struct OutputFile {
  std::string index;
  std::string file;
};

/// Who could have written the configuration file, as it was read: its owner, group and mode.
struct ConfigOrigin {
  bool known = false;  ///< false for settings that came from no file
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};

/// The settings of the configuration file; every text at most 255 characters.
struct Settings {
  std::string name;
  std::string bbspath;
  std::string logfile;
  std::string acs;
  std::optional<Syntax> syntax;  // VERSION 2, 3 or NG; empty without the line or for another value
  bool version_unknown = false;  // a VERSION line named a version Tavrin does not know
  std::string upload_path;
  bool ask_ul_path = false;
  bool ask_fl_path = false;
  std::string filebase_path;
  bool add_fb_path = false;
  bool check_fctl = false;
  bool ask_acs = false;
  bool fd_support = false;
  bool pauses = true;       // PAUSES: the screens' pauses (on without the line)
  std::string ng_sys_path;  // NG_SYS_PATH: the NG installation's sys_path (empty without the line)
  std::array<OutputFile, 10> output_file{};  // entries 1 to 10 are output_file[0] to [9]
  int output_file_count = 0;
  bool several_output_files = false;
  ConfigOrigin origin;  // the file the settings were read from

  /// Entry `n` (1 to 10) of the output-file table.
  const OutputFile& entry(int n) const { return output_file[static_cast<std::size_t>(n - 1)]; }
  /// `bbspath` directly followed by the file of entry `n` (1 to 10): the control file's name.
  std::string control_file(int n) const { return bbspath + entry(n).file; }

  /// The control files of the entries that name one, each once, in entry order.
  std::vector<std::string> control_files() const {
    std::vector<std::string> files;
    for (int n = 1; n <= static_cast<int>(output_file.size()); ++n) {
      if (entry(n).file.empty()) continue;
      std::string path = control_file(n);
      bool seen = false;
      for (const std::string& f : files) seen = seen || f == path;
      if (!seen) files.push_back(std::move(path));
    }
    return files;
  }

  /// Every file a run with these settings may write: the control files, then the log (when
  /// LOGFILE names one). A journal of an interrupted write is finished only over these.
  std::vector<std::string> files_written() const {
    std::vector<std::string> files = control_files();
    if (!logfile.empty()) files.push_back(logfile);
    return files;
  }

  /// The entry (1 to 10) whose file is `file`; entry 1 for the empty name; 0 when no entry
  /// names it.
  int entry_for(const std::string& file) const {
    if (file.empty()) return 1;
    for (int n = 1; n <= static_cast<int>(output_file.size()); ++n) {
      if (!entry(n).file.empty() && entry(n).file == file) return n;
    }
    return 0;
  }

  /// The text the editor shows for the version: "[1.xx/2.xx]", "[3.xx or newer]", "NG",
  /// "[NOT DETECTED]" for a version Tavrin does not know, empty without a VERSION line.
  std::string version_label() const {
    if (syntax) return label_of(*syntax);
    return version_unknown ? "[NOT DETECTED]" : "";
  }

  /// The syntax of the file of entry `n` (1 to 10): an areas.toml for a name ending in ".toml"
  /// and for every entry under VERSION NG, else the configured version's control file. Empty
  /// only where the configuration names no version.
  std::optional<Syntax> syntax_of(int n) const {
    if (is_toml_name(entry(n).file)) return Syntax::kNg;
    return syntax;
  }

  /// True when new areas of a control file go behind the line of their division (FD-SUPPORT YES
  /// with Maximus 3.xx), not at the end of the control file.
  bool inserts_into_divisions() const { return fd_support && syntax == Syntax::kMax3; }
};

}  // namespace config

#endif  // CONFIG_SETTINGS_H_
