#include "shell/export_run.h"

#include "areas/area_export.h"
#include "areas/ng/database.h"
#include "areas/ng/toml.h"
#include "base/fs/site.h"
#include "base/fs/transaction.h"
#include "base/plain_output.h"
#include "base/text.h"
#include "shell/plain_run.h"

namespace shell {

int run_export(const std::vector<std::string>& args, base::PlainOutput& out,
               base::PlainOutput& err) {
  if (args.size() < 2) {
    err << "usage: tavrin /export FILE...\n";
    return 2;
  }
  // /export reads the files it is given and no configuration: a /cfg= would be read as a file.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (base::upstr(args[i].substr(0, 5)) == "/CFG=") {
      err << "tavrin /export: " << args[i]
          << " - /export reads no configuration; name the control files or areas.toml files\n";
      return 2;
    }
  }
  // The table is made as the files are read, a line per area (the rows of one control file at
  // a time), and written only when every file could be read.
  std::string csv = areas::export_csv({});
  bool unreadable = false;
  bool refused = false;
  bool pending = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& path = args[i];
    // A write of Tavrin that was killed in the middle: the file is half written, and /export
    // changes nothing; the run that will finish it is named.
    if (const std::optional<base::fs::PendingWrite> p = base::fs::pending_write(path)) {
      err << path << ": " << base::fs::describe(*p) << "\n";
      pending = true;
      continue;
    }
    if (!areas::ng::is_ng_file_name(path)) {
      std::vector<areas::model::ExportRow> rows;
      if (const std::optional<base::fs::RuntimeError> failure =
              areas::export_control_file(path, rows)) {
        report_unreadable(err, path, base::fs::cause_of(*failure));
        unreadable = true;
      }
      for (const areas::model::ExportRow& row : rows) csv += areas::export_csv_line(row);
      continue;
    }
    std::string text;
    if (const std::optional<std::string> why = read_ng_text(path, text)) {
      report_unreadable(err, path, *why);
      unreadable = true;
      continue;
    }
    const std::string sys_path =
        areas::ng::ng_sys_path_for(path).value_or(std::string(areas::ng::kNgDefaultSysPath));
    const areas::ng::NgFile file =
        areas::ng::read_ng_file(text, sys_path, areas::ng::NgKeep::kNoAreas);
    csv.reserve(csv.size() + text.size());  // (most tables make a shorter row than they are)
    if (file.status == areas::ng::NgStatus::kRefused) {
      err << path << ": the BBS refuses this file; its areas are exported as read (tavrin /verify "
          << path << " tells why)\n";
      refused = true;
    }
    areas::export_ng_file(
        file, [&](areas::model::ExportRow&& row) { csv += areas::export_csv_line(row); });
  }
  // Half a BBS would move as if it were all of it: a file missing means no table at all.
  if (unreadable) return 2;
  if (pending) return 1;
  out.write_as_is(csv);
  return refused ? 1 : 0;
}

}  // namespace shell
