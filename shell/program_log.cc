/*
 * Builds an area's log line and writes log lines one of three ways: to a locked log file inside a
 * transaction, through the console, or to plain output. The console and plain output put the
 * banner before every line, while the file gets it only when it is created.
 */
#include "shell/program_log.h"

#include <optional>

#include "areas/model/new_area.h"
#include "base/cp437.h"
#include "base/fs/disk.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/line_writer.h"
#include "base/plain_output.h"
#include "base/term/console.h"
#include "base/text.h"

namespace shell {

namespace {

// Five banner lines, the last two empty: with a line end after each, the banner is three star
// lines and two blank lines.
const char* const kBanner[] = {"*******************", "* Quorvel LogFile *", "*******************",
                               "", ""};

}  // namespace

std::string log_line_for(const areas::model::NewArea& area) {
  std::string line = base::join("name of filearea: ", area.name);
  line = base::join(line, " (");
  line = base::join(line, area.desc);
  line = base::join(line, ")");
  // The log is code page 437 text: the path as the screen shows it.
  const std::string path =
      base::upstr(base::join(base::join(" [PATH: ", base::cp437_from_path(area.download)), "]"));
  return base::join(line, path);
}

std::string log_banner() {
  std::string out;
  for (const char* line : kBanner) out += std::string(line) + "\n";
  return out;
}

void prepare_log_lines(base::fs::LockedFile& log, const std::vector<std::string>& lines,
                       base::fs::Transaction& transaction, base::fs::Disk& disk) {
  base::fs::make_missing(log, log_banner(), disk);
  // The transaction writes plan.data starting at plan.from, taken from the log's current contents.
  base::AppendPlan plan = base::plan_append(log.fd.get(), log.site.named(), lines);
  transaction.append(log, plan.from, std::move(plan.data));
}

void show_log_line(base::term::Console& con, const std::string& text) {
  // Through the console, so that the screen model and the terminal show the same.
  for (const char* line : kBanner) con.write_line(line);
  con.write_line(text);
}

void write_log_lines(base::PlainOutput& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    for (const char* banner_line : kBanner) out << banner_line << "\n";
    // Only the entry is converted from code page 437; the banner is written as it stands.
    out << base::Cp437{line} << "\n";
  }
}

}  // namespace shell
