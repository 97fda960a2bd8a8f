#include "shell/import_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <ostream>
#include <thread>
#include <unistd.h>

#include "areas/area_import.h"
#include "areas/division_insert.h"
#include "base/cp437.h"
#include "base/fd.h"
#include "base/file_lock.h"
#include "base/text.h"
#include "config/settings.h"
#include "shell/import_table.h"
#include "shell/lock_wait.h"
#include "shell/plain_run.h"
#include "shell/program_log.h"

// How the import runs: the table is read and every row made an area as the form would have it,
// then everything is checked and written under one lock: the locks of the directories of all
// control files the rows go to and of the log. Any failing row is reported and nothing written;
// so the sysop mends the table and runs it again, whole.

namespace shell {

int run_import(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2 || args[1].empty()) {
    err << "usage: tavrin /import FILE|- [/cfg=FILE]\n";
    return 2;
  }
  const std::string table_name = args[1];
  const std::optional<config::Settings> settings = plain_settings(plain_config_file(args, 2), err);
  if (!settings) return 2;
  ImportTable table = read_import_table(table_name);
  if (!table.unreadable.empty()) {
    report_unreadable(err, table_name, table.unreadable);
    return 2;
  }

  std::vector<areas::RowProblem> problems = std::move(table.problems);
  const auto report = [&] {
    std::stable_sort(problems.begin(), problems.end(),
                     [](const areas::RowProblem& a, const areas::RowProblem& b) { return a.line < b.line; });
    for (const areas::RowProblem& p : problems) report_problem(out, table_name, p.line, p.message);
    out << "tavrin /import: " << problems.size() << (problems.size() == 1 ? " problem" : " problems")
        << " found, nothing written.\n";
    return 1;
  };
  if (!table.whole) return report();
  std::vector<areas::ImportRow>& rows = table.rows;

  // Under one lock from here: every control file the rows go to, and the log.
  // (A directory named twice is locked once.)
  std::vector<std::string> locked;
  for (const areas::ImportRow& row : rows) {
    if (const int n = settings->entry_for(row.file); n > 0) locked.push_back(settings->control_file(n));
  }
  if (locked.empty()) locked.push_back(settings->control_file(1));
  if (!settings->logfile.empty()) locked.push_back(settings->logfile);
  const std::optional<base::FileLock> lock = poll_for_lock(
      [&] { return base::FileLock::try_directories_of(locked); },
      [&] { err << "tavrin /import: another Tavrin run is writing - waiting ...\n"; },
      [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
  if (!lock) {
    err << "tavrin /import: another Tavrin run is still writing - nothing written, try again\n";
    return 1;
  }

  const areas::ImportPlan plan = areas::plan_import(*settings, rows);
  if (plan.read_error != 0) {
    report_unreadable(err, plan.unreadable, plan.read_error);
    return 2;
  }
  problems.insert(problems.end(), plan.problems.begin(), plan.problems.end());
  if (!problems.empty()) return report();

  areas::write_import(plan, areas::kBackupName);
  std::vector<std::string> log;
  for (const areas::ImportRow& row : rows) log.push_back(log_line_for(row.area));
  if (!log.empty()) {
    if (settings->logfile.empty()) {
      // No LOGFILE: the log is the standard output, as it is for the form.
      write_log_lines(out, log);
    } else {
      append_log_lines(settings->logfile, log);
    }
  }

  out << "tavrin /import: " << rows.size() << (rows.size() == 1 ? " area" : " areas") << " added";
  for (std::size_t t = 0; t < plan.targets.size(); ++t) {
    const areas::ImportTarget& target = plan.targets[t];
    out << (t == 0 ? " to " : "; to ") << target.path << " (" << target.rows.size() << ")";
    if (target.insert) out << ", the file as it was before in " << areas::kBackupName;
  }
  out << ".\n";
  return 0;
}

}  // namespace shell
