#include "shell/verify_run.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "areas/area_format.h"
#include "areas/ctl/control_file.h"
#include "areas/ng/tables.h"
#include "areas/ng/toml.h"
#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/site.h"
#include "base/fs/transaction.h"
#include "base/plain_output.h"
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
  int control_files = 0;
  int ng_files = 0;
  long problems = 0;
  int unreadable = 0;
};

// An areas.toml of Maximus NG, read whole: the model of the BBS's reading and TOML 1.0's, with the
// installation's sys_path where the file lies in one.
void verify_ng_file(const std::string& path, const std::string& sys_path, base::PlainOutput& out,
                    base::PlainOutput& err, Tally& tally) {
  std::string text;
  if (const std::optional<std::string> why = read_ng_text(path, text)) {
    ++tally.unreadable;
    report_unreadable(err, path, *why);
    return;
  }
  std::size_t more = 0;
  for (const areas::ng::NgProblem& p : areas::ng::verify_ng_text(text, sys_path, &more)) {
    ++tally.problems;
    report_problem(out, path, p.line, areas::ng::describe(p));
  }
  if (more != 0) {
    tally.problems += static_cast<long>(more);
    report_problem(out, path, 0,
                   std::to_string(more) + " more problems not shown (the first " +
                       std::to_string(areas::ng::kNgMaxProblems) + " are)");
  }
}

// One file to check: its path, its syntax (found from the file where none is known), and for an
// areas.toml the installation's sys_path.
struct FileToVerify {
  std::string path;
  std::optional<config::Syntax> syntax;
  std::string sys_path;
};

// A file named on the command line: an areas.toml by its name, else a control file of the syntax
// its first statement shows.
FileToVerify named_file(const std::string& path) {
  if (!areas::ng::is_ng_file_name(path)) return {path, areas::ctl::kDetect, ""};
  return {path, config::Syntax::kNg,
          areas::ng::ng_sys_path_for(path).value_or(std::string(areas::ng::kNgDefaultSysPath))};
}

void verify_file(const FileToVerify& file, base::PlainOutput& out, base::PlainOutput& err,
                 Tally& tally) {
  const std::string& path = file.path;
  ++(file.syntax == config::Syntax::kNg ? tally.ng_files : tally.control_files);
  // A write of Tavrin that was killed in the middle: a check changes nothing, so it stays for the
  // run that will finish it, and the file, half written, is not read.
  if (const std::optional<base::fs::PendingWrite> pending = base::fs::pending_write(path)) {
    ++tally.problems;
    out << path << ": " << base::fs::describe(*pending) << "\n";
    return;
  }
  if (file.syntax == config::Syntax::kNg)
    return verify_ng_file(path, file.sys_path, out, err, tally);
  areas::ctl::ControlReader::Events events;
  events.problem = [&](const areas::ctl::Problem& p) {
    ++tally.problems;
    report_problem(out, path, p.line, areas::ctl::describe(p, path));
  };
  areas::ctl::ControlReader reader(file.syntax, events, true);
  if (const std::optional<base::fs::RuntimeError> failure =
          areas::ctl::read_control_file(path, reader)) {
    ++tally.unreadable;
    report_unreadable(err, path, base::fs::cause_of(*failure));
  }
}

// The control files of the configuration `config_file`, as the editor forms their names, each
// once; `error` says why there are none.
struct ConfiguredFiles {
  std::vector<FileToVerify> files;
  std::string error;
  bool missing = false;  // no configuration file at all
};

ConfiguredFiles configured_files(const std::string& config_file) {
  ConfiguredFiles result;
  config::SettingsResult read;
  try {
    read = config::read_settings(config_file, config::Settings{}, false);
  } catch (const base::fs::RuntimeError& e) {
    result.error = "cannot be read (" + base::fs::cause_of(e) + ")";
    return result;
  }
  if (!read.file_read) {
    result.missing = true;
    return result;
  }
  // The files are checked whatever else the configuration lacks: /verify needs only their names.
  const config::Settings& settings = read.settings;
  for (int n = 1; n <= static_cast<int>(settings.output_file.size()); ++n) {
    const std::string path = settings.control_file(n);
    const bool seen = std::any_of(result.files.begin(), result.files.end(),
                                  [&](const FileToVerify& f) { return f.path == path; });
    if (settings.entry(n).file.empty() || seen) continue;
    // A version the configuration does not name (or one Tavrin does not know) is found from the
    // file, as for a file named on the command line.
    const std::optional<config::Syntax> syntax = settings.syntax_of(n);
    result.files.push_back(
        {path, syntax, syntax == config::Syntax::kNg ? areas::ng_sys_path(settings, path) : ""});
  }
  if (result.files.empty()) result.error = "no OUTPUT_FILE line names a control file";
  return result;
}

// The files checked, by kind: an areas.toml is no control file.
std::string files_checked(const Tally& tally) {
  std::string text;
  if (tally.control_files > 0 || tally.ng_files == 0)
    text = counted(tally.control_files, "control file", "control files");
  if (tally.ng_files > 0) {
    if (!text.empty()) text += " and ";
    text += counted(tally.ng_files, "areas.toml file", "areas.toml files");
  }
  return text;
}

}  // namespace

int run_verify(const std::vector<std::string>& args, base::PlainOutput& out,
               base::PlainOutput& err) {
  Tally tally;
  const bool configured = args.size() < 2 || (args.size() == 2 && names_config_file(args[1]));
  if (configured) {
    const std::string config_file = plain_config_file(args, 1);
    const ConfiguredFiles files = configured_files(config_file);
    if (files.missing) {
      report_no_config(err, config_file);
      return 2;
    }
    if (!files.error.empty()) {
      err << config_file << ": " << files.error << "\n";
      return 2;
    }
    for (const FileToVerify& file : files.files) verify_file(file, out, err, tally);
  } else {
    const std::vector<std::string> named(args.begin() + 1, args.end());
    for (const std::string& path : named) verify_file(named_file(path), out, err, tally);
  }

  out << files_checked(tally) << " checked, "
      << (tally.problems == 0 ? std::string("no problems")
                              : counted(tally.problems, "problem", "problems"))
      << " found";
  if (tally.unreadable > 0)
    out << ", " << counted(tally.unreadable, "file", "files") << " not readable";
  out << ".\n";
  if (tally.unreadable > 0) return 2;
  return tally.problems > 0 ? 1 : 0;
}

}  // namespace shell
