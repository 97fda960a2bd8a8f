#include "shell/verify_run.h"

#include <ostream>

#include "areas/control_file.h"
#include <cstring>

#include "areas/ng_file.h"
#include "areas/ng_toml.h"
#include "base/disk.h"
#include "base/fd.h"
#include "base/file_error.h"
#include "base/transaction.h"
#include "config/config_file.h"
#include "config/settings.h"
#include "shell/command_line.h"
#include "shell/earlier_runs.h"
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

void verify_file(const std::string& path, areas::Syntax syntax, const std::vector<std::string>& run_files,
                 std::ostream& out, std::ostream& err, Tally& tally) {
  ++tally.files;
  // A write of Tavrin that was killed in the middle: finished first where this run may, else
  // named as a problem of the file.
  {
    std::vector<std::string> finished;
    try {
      finished = finish_earlier_runs(run_files);
    } catch (const base::RuntimeError& e) {
      ++tally.problems;
      // Tavrin's own reasons say what is unfinished; a system error (a reader of the file may not
      // take its lock) needs saying what it stopped.
      report_problem(out, path, 0,
                     e.errno_value != 0
                         ? "an interrupted write of Tavrin is unfinished: " + std::string(std::strerror(e.errno_value))
                         : e.reason);
    }
    for (const std::string& note : finished) err << "tavrin /verify: " << shown_path(note) << "\n";
  }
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
  std::vector<std::string> written;  // every file the configuration lets a run write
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
  result.written = settings.files_written();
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
      err << shown_path(config_file) << ": " << files.error << "\n";
      return 2;
    }
    for (const std::string& path : files.paths) verify_file(path, files.syntax, files.written, out, err, tally);
  } else {
    const std::vector<std::string> named(args.begin() + 1, args.end());
    for (const std::string& path : named) verify_file(path, areas::Syntax::kDetect, named, out, err, tally);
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
