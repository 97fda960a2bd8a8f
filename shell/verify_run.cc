#include "shell/verify_run.h"

#include <ostream>

#include "areas/control_file.h"
#include "areas/ng_file.h"
#include "areas/ng_toml.h"
#include "base/fd.h"
#include "base/file_error.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "shell/command_line.h"
#include "shell/plain_run.h"

// The check of control files for scripts and cron: no screen, no pause, no key. Every file is
// read once by the same model of Maximus's reading that the form's checks use; what it reports is
// printed as it comes, so memory stays small however large the file.

namespace shell {

namespace {

struct Tally {
  int files = 0;
  long problems = 0;
  int unreadable = 0;
};

// An areas.toml of Maximus NG, read whole: the model of the BBS's reading and TOML 1.0's, with the
// installation's sys_path where the file lies in one.
void verify_ng_file(const std::string& path, std::ostream& out, std::ostream& err, Tally& tally) {
  std::string text;
  if (const int error = base::read_whole_file(path, text); error != 0) {
    ++tally.unreadable;
    report_unreadable(err, path, error);
    return;
  }
  const std::string sys_path = areas::ng_sys_path_for(path).value_or(std::string(areas::kNgDefaultSysPath));
  for (const areas::NgProblem& p : areas::verify_ng_text(text, sys_path)) {
    ++tally.problems;
    report_problem(out, path, p.line, areas::describe(p));
  }
}

void verify_file(const std::string& path, areas::Syntax syntax, std::ostream& out, std::ostream& err,
                 Tally& tally) {
  ++tally.files;
  if (areas::is_ng_file_name(path)) return verify_ng_file(path, out, err, tally);
  areas::ControlReader::Events events;
  events.problem = [&](const areas::Problem& p) {
    ++tally.problems;
    report_problem(out, path, p.line, areas::describe(p, path));
  };
  areas::ControlReader reader(syntax, events, true);
  if (const int error = areas::read_control_file(path, reader); error != 0) {
    ++tally.unreadable;
    report_unreadable(err, path, error);
  }
}

// The control files of the configuration `config_file`, as the editor forms their names, each
// once; `error` says why there are none.
struct ConfiguredFiles {
  std::vector<std::string> paths;
  areas::Syntax syntax = areas::Syntax::kDetect;
  std::string error;
};

ConfiguredFiles configured_files(const std::string& config_file) {
  ConfiguredFiles result;
  config::SettingsResult read;
  try {
    read = config::read_settings(config_file, config::Settings{}, false);
  } catch (const base::RuntimeError& e) {
    result.error = "cannot be read (error " + std::to_string(e.number) + ")";
    return result;
  }
  if (!read.file_read) {
    result.error = "no configuration file";
    return result;
  }
  // The files are checked whatever else the configuration lacks: /verify needs only their names.
  const config::Settings& settings = read.settings;
  result.syntax = areas::syntax_of(settings);
  result.paths = settings.control_files();
  if (result.paths.empty()) result.error = "no OUTPUT_FILE line names a control file";
  return result;
}

std::string count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int run_verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Tally tally;
  const bool configured = args.size() < 2 || (args.size() == 2 && names_config_file(args[1]));
  if (configured) {
    const std::string config_file = plain_config_file(args, 1);
    const ConfiguredFiles files = configured_files(config_file);
    if (!files.error.empty()) {
      err << config_file << ": " << files.error << "\n";
      return 2;
    }
    for (const std::string& path : files.paths) verify_file(path, files.syntax, out, err, tally);
  } else {
    for (std::size_t i = 1; i < args.size(); ++i) verify_file(args[i], areas::Syntax::kDetect, out, err, tally);
  }

  out << count(tally.files, "control file", "control files") << " checked, "
      << (tally.problems == 0 ? std::string("no problems") : count(tally.problems, "problem", "problems"))
      << " found";
  if (tally.unreadable > 0) out << ", " << count(tally.unreadable, "file", "files") << " not readable";
  out << ".\n";
  if (tally.unreadable > 0) return 2;
  return tally.problems > 0 ? 1 : 0;
}

}  // namespace shell
