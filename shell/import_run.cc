#include "shell/import_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

#include "areas/area_import.h"
#include "areas/ctl/division_insert.h"
#include "areas/model/area_format.h"
#include "base/cp437.h"
#include "base/fs/disk.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/site.h"
#include "base/fs/transaction.h"
#include "base/fs/trust.h"
#include "base/line_end.h"
#include "base/path.h"
#include "base/plain_output.h"
#include "base/text.h"
#include "config/origin.h"
#include "config/settings.h"
#include "shell/crlf_notice.h"
#include "shell/earlier_runs.h"
#include "shell/import_table.h"
#include "shell/lock_wait.h"
#include "shell/plain_run.h"
#include "shell/program_log.h"
#include "shell/write_guard.h"

// How the import runs: the table is read and every row made an area as the form would have it,
// then everything is checked and written under one lock: the locks of the directories of all
// control files the rows go to and of the log. Any failing row is reported and nothing written;
// so the sysop mends the table and runs it again, whole.

namespace shell {

namespace {

// The log is code page 437 text, as the form's answers are: a row kept in UTF-8 (for an
// areas.toml) is logged as the form would have had it typed.
areas::model::NewArea cp437_area(areas::model::NewArea area) {
  for (std::string* text : {&area.division, &area.acs, &area.name, &area.desc})
    *text = base::cp437_from_utf8_or(*text, '?');
  return area;
}

// Makes the folders missing above the areas.toml `path` (one of an output file the configuration
// `settings`, read from `config_file`, names), each where the configuration's writers could make
// it themselves; the file itself is made by the write. Failures end by the file-error rule.
// The folders a run made, the innermost last: removed again (when still empty) unless kept.
struct MadeFolders {
  std::vector<std::string> paths;
  bool keep = false;
  MadeFolders() = default;
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;
  ~MadeFolders() {
    if (keep) return;
    for (auto folder = paths.rbegin(); folder != paths.rend(); ++folder) ::rmdir(folder->c_str());
  }
};

void make_missing_folders(const config::Settings& settings, const std::string& config_file,
                          const std::string& path, MadeFolders& made) {
  std::vector<std::string> missing;
  for (std::string folder = base::fs::directory_of(path);
       !folder.empty() && folder != "." && folder != "/" && !base::file_exists(folder);
       folder = base::fs::directory_of(folder)) {
    missing.push_back(folder);
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    const base::fs::Site site = base::fs::find_site(*folder, false);
    if (const std::optional<std::string> reason = config::beyond_origin(
            settings.origin, config_file, site.directory_status(), {}, ::geteuid())) {
      base::fs::fail_file(5, base::fs::FileOp::kCreate, *folder, *reason);
    }
    if (::mkdirat(site.directory(), site.leaf().c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      base::fs::fail_errno(errno, *folder, base::fs::FileOp::kCreate);
    }
    made.paths.push_back(*folder);
  }
}

}  // namespace

int run_import(const std::vector<std::string>& args, base::PlainOutput& out,
               base::PlainOutput& err) {
  if (args.size() < 2 || args[1].empty()) {
    err << "usage: tavrin /import FILE|- [/cfg=FILE]\n";
    return 2;
  }
  const std::string& table_name = args[1];
  std::vector<std::string> finished;  // interrupted writes of earlier runs, finished now
  const std::string config_file = plain_config_file(args, 2);
  const std::optional<config::Settings> settings = plain_settings(config_file, err, true);
  if (!settings) return 2;
  // Rows for an areas.toml keep the table's UTF-8: the file is UTF-8, no code page 437 between.
  ImportTable table = read_import_table(table_name, 0, [&](const std::string& file) {
    const int n = settings->entry_for(file);
    return n > 0 && settings->syntax_of(n) == config::Syntax::kNg;
  });
  if (!table.unreadable.empty()) {
    report_unreadable(err, table_name, table.unreadable);
    return 2;
  }

  std::vector<areas::model::RowProblem> problems = std::move(table.problems);
  const auto report = [&] {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const areas::model::RowProblem& a, const areas::model::RowProblem& b) {
                       return a.line < b.line;
                     });
    for (const areas::model::RowProblem& p : problems)
      report_problem(out, table_name, p.line, p.message);
    out << "tavrin /import: " << problems.size()
        << (problems.size() == 1 ? " problem" : " problems") << " found, nothing written.\n";
    return 1;
  };
  if (!table.whole) return report();
  std::vector<areas::model::ImportRow>& rows = table.rows;

  // An areas.toml that is missing is made by the write, as /cf makes a control file: its folders
  // first, which the checks and the lock beside it need; taken away again when nothing is written.
  MadeFolders made;
  for (const areas::model::ImportRow& row : rows) {
    const int n = settings->entry_for(row.file);
    const std::string path = n > 0 ? settings->control_file(n) : std::string();
    if (n > 0 && settings->syntax_of(n) == config::Syntax::kNg && !base::file_exists(path))
      make_missing_folders(*settings, config_file, path, made);
  }
  if (rows.empty() && settings->syntax_of(1) == config::Syntax::kNg &&
      !base::file_exists(settings->control_file(1))) {
    make_missing_folders(*settings, config_file, settings->control_file(1), made);
  }

  // A write of an earlier run that was killed in the middle is finished before anything is read.
  check_writes_for_configuration(*settings, config_file, settings->files_written());
  finished = finish_earlier_runs(settings->files_written());

  // Under one lock from here: every control file the rows go to, and the log. Two entries that
  // name one file (another spelling, a link) lock it once and are one file from here on.
  base::fs::Disk& disk = base::fs::real_disk();
  std::vector<std::string> requests;
  std::vector<int> entries;  // the entry of each request but the log's
  for (const areas::model::ImportRow& row : rows) {
    const int n = settings->entry_for(row.file);
    if (n > 0 && std::find(entries.begin(), entries.end(), n) == entries.end()) {
      entries.push_back(n);
      requests.push_back(settings->control_file(n));
    }
  }
  if (entries.empty()) {
    entries.push_back(1);
    requests.push_back(settings->control_file(1));
  }

  if (!settings->logfile.empty()) requests.push_back(settings->logfile);
  check_writes_for_configuration(*settings, config_file, requests);
  std::string busy;
  const std::optional<base::fs::FileLock> lock = poll_for_lock(
      [&](std::string& b) {
        return base::fs::lock_for_writing(requests, settings->files_written(), disk, &b, &finished);
      },
      [&](const std::string& file) {
        err << "tavrin /import: " << file << " is locked by another process - waiting ...\n";
      },
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, busy);
  for (const std::string& note : finished) err << "tavrin /import: " << note << "\n";
  if (!lock) {
    err << "tavrin /import: " << busy
        << " is still locked by another process - nothing written, try again\n";
    return 1;
  }
  check_writes_for_configuration(*settings, config_file, *lock);
  areas::EntryFiles file_of{};
  for (std::size_t i = 0; i < entries.size(); ++i)
    file_of[static_cast<std::size_t>(entries[i])] = &lock->file(i);

  const areas::model::ImportPlan plan = areas::plan_import(*settings, rows, file_of);
  if (plan.read_error != 0) {
    report_unreadable(err, plan.unreadable, plan.read_error);
    return 2;
  }
  problems.insert(problems.end(), plan.problems.begin(), plan.problems.end());
  if (!problems.empty()) return report();

  // The control files that keep CR LF line ends, named in the summary: their blocks follow that
  // style, which Maximus for Linux misreads. Looked at before the write, which keeps the style.
  std::vector<std::string> crlf_files;
  for (const areas::model::ImportTarget& target : plan.targets) {
    // An areas.toml may keep CR LF: the BBS reads it as TOML does.
    if (target.format->syntax() == config::Syntax::kNg) continue;
    if (target.ctl->exists() &&
        base::detect_line_end(target.ctl->fd.get()) == base::LineEnd::kCrLf) {
      crlf_files.push_back(target.file);
    }
  }

  // Every control file and the log in one transaction: all the rows land, or none.
  base::fs::Transaction transaction(disk);
  std::vector<std::string> backups;
  std::vector<std::string> log;
  for (const areas::model::ImportRow& row : rows) {
    if (row.kind == areas::model::RowKind::kDivision) continue;  // a division is no area
    log.push_back(log_line_for(row.utf8 ? cp437_area(row.area) : row.area));
  }
  try {
    backups = areas::prepare_import(plan, transaction, disk);
    if (!log.empty() && !settings->logfile.empty())
      prepare_log_lines(lock->file(entries.size()), log, transaction, disk);
    made.keep = true;  // the transaction may have put a file into them from here on
    transaction.commit();
  } catch (const base::fs::RuntimeError&) {
    if (transaction.left_unfinished())
      err << "tavrin /import: interrupted while the files changed - the next run of Tavrin "
             "finishes the write\n";
    else
      err << "tavrin /import: nothing written - every control file and the log are as they "
             "were\n";
    throw;
  }
  // No LOGFILE: the log is the standard output, as it is for the form.
  if (!log.empty() && settings->logfile.empty()) write_log_lines(out, log);

  // Each area by the full name the BBS knows it by, in the table's order; the summary last.
  // The divisions made are named at the row that gives each, in front of its areas.
  std::vector<std::pair<long, std::string>> added;
  added.reserve(rows.size());
  std::size_t areas_added = 0;
  for (const areas::model::ImportTarget& target : plan.targets) {
    for (const auto& [line, key] : target.new_divisions)
      added.emplace_back(line, "division " + key + " made");
    for (std::size_t k = 0; k < target.rows.size() && k < target.full_names.size(); ++k)
      added.emplace_back(rows[target.rows[k]].line, "added as " + target.full_names[k]);
    areas_added += target.rows.size();
  }
  std::stable_sort(added.begin(), added.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [line, what] : added) out << table_name << ":" << line << ": " << what << "\n";
  out << "tavrin /import: " << areas_added << (areas_added == 1 ? " area" : " areas") << " added";
  for (std::size_t t = 0; t < plan.targets.size(); ++t) {
    const areas::model::ImportTarget& target = plan.targets[t];
    out << (t == 0 ? " to " : "; to ") << target.path << " (" << target.rows.size() << ")";
    if (!backups[t].empty()) out << ", the file as it was before in " << backups[t];
  }
  out << ".\n";
  for (const std::string& file : crlf_files)
    out << "tavrin /import: " << base::Cp437{crlf_notice(file)} << "\n";
  // What a file could not hold, area by area: written without it, which the exit code says.
  for (const areas::model::RowProblem& p : plan.left_out)
    report_problem(err, table_name, p.line, p.message);
  if (!plan.left_out.empty()) {
    err << "tavrin /import: " << plan.left_out.size()
        << (plan.left_out.size() == 1 ? " value" : " values")
        << " left out - the rest of each area is written\n";
    return 1;
  }
  return 0;
}

}  // namespace shell
