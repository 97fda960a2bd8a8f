#include "shell/scan_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "areas/area_format.h"
#include "areas/directory_scan.h"
#include "areas/model/new_area.h"
#include "base/cp437.h"
#include "base/csv.h"
#include "base/fs/site.h"
#include "base/plain_output.h"
#include "base/text.h"
#include "config/settings.h"
#include "shell/earlier_runs.h"
#include "shell/plain_run.h"

// The table /scan writes is what /import reads: a header, then one row per directory, with the
// values a sysop would have typed into the form. Every row it writes passes the checks of the
// form on its own; what it cannot make right (a path Maximus could not read, one with a control
// character) it leaves out and says so, the path's control characters escaped.

namespace shell {

namespace {

namespace fs = std::filesystem;

// A path made comparable: absolute, without "." and "..", with a trailing "/".
std::string comparable(const std::string& path) {
  std::error_code ec;
  std::string p = fs::absolute(fs::path(path), ec).lexically_normal().string();
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

// What the configured control files already hold: their download paths and their names.
struct Known {
  std::set<std::string> downloads;  // as written, and made comparable
  std::set<std::string> names;      // folded: full names and last name parts
  bool unreadable = false;          // a configured file that exists could not be read
};

Known known_areas(const config::Settings& settings, base::PlainOutput& err) {
  Known known;
  const auto on_name = [&](const std::string& name) { known.names.insert(base::upstr(name)); };
  const auto on_download = [&](const std::string& value) {
    std::string v(value);
    if (!v.empty() && v.back() != '/') v.push_back('/');
    known.downloads.insert(v);
    known.downloads.insert(comparable(v));
  };
  // Every configured file, each read as its own format says (two entries may name one file).
  std::set<std::string> read;
  for (int n = 1; n <= static_cast<int>(settings.output_file.size()); ++n) {
    if (settings.entry(n).file.empty()) continue;
    const std::string path = settings.control_file(n);
    if (!read.insert(path).second) continue;
    const std::optional<base::fs::RuntimeError> failure =
        areas::format_for(settings, n)->read_known(path, on_name, on_download);
    if (failure && failure->errno_value != ENOENT) {
      report_unreadable(err, path, base::fs::cause_of(*failure));
      known.unreadable = true;
    }
  }
  return known;
}

}  // namespace

int run_scan(const std::vector<std::string>& args, base::PlainOutput& out, base::PlainOutput& err) {
  if (args.size() < 2 || args[1].empty()) {
    err << "usage: tavrin /scan DIR [/cfg=FILE]\n";
    return 2;
  }
  std::string root = args[1];
  const std::string config_file = plain_config_file(args, 2);
  // A new BBS of Maximus NG has no areas.toml yet: /scan knows no areas then, and the /import of
  // its table makes the file.
  const std::optional<config::Settings> settings = plain_settings(config_file, err, true);
  if (!settings) return 2;
  // The table's paths are the ones the BBS gets. Maximus NG joins a relative path to its
  // sys_path, not to the folder /scan ran in: for an areas.toml a relative directory is scanned
  // by its absolute path. (Maximus joins a control file's relative path to the folder it runs in,
  // the BBS's own, where /scan is run for it.)
  if (root[0] != '/' && settings->syntax_of(1) == config::Syntax::kNg) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    if (!ec) root = absolute.lexically_normal().string();
    if (root.size() > 1 && root.back() == '/') root.pop_back();
  }
  const areas::TreeScan scan = areas::scan_tree(root);
  if (scan.error != 0) {
    report_unreadable(err, root, scan.error);
    return 2;
  }

  // A write of an earlier run that was killed in the middle: /scan changes nothing, so it stays
  // for the run that will finish it; the areas known may be short of what it adds.
  const auto pending = pending_writes(settings->files_written());
  for (const auto& [file, text] : pending) {
    err << "tavrin /scan: " << file << ": " << text << "\n";
  }
  Known known = known_areas(*settings, err);
  // Without the areas of every file, the table would offer directories that are areas already.
  if (known.unreadable) return 2;
  // Rows without a file column go to the first entry: checked as its format checks them.
  const std::unique_ptr<areas::model::AreaFormat> format = areas::format_for(*settings, 1);
  const std::size_t max_value = format->longest_description();  // what Maximus reads of a value

  out << "name,desc,download,division\n";
  long rows = 0, already = 0, skipped = 0;
  for (const areas::FileDirectory& dir : scan.directories) {
    // The download path as the BBS will get it: a table's paths are never joined to
    // FILEBASE_PATH, so the row says where the area is.
    const std::string& download = dir.path;
    if (known.downloads.count(download) != 0 || known.downloads.count(comparable(download)) != 0) {
      ++already;
      continue;
    }
    // The path goes into the table as the file system's bytes, whatever they are (UTF-8, or a
    // Latin-1 name); only the name and description are made to be shown.
    if (const std::optional<std::string> reason = format->check_download(download)) {
      ++skipped;
      err << dir.path << ": left out - " << base::Cp437{*reason} << "\n";
      continue;
    }
    const std::string name = areas::unique_name(areas::area_name_for(dir.name), known.names);
    // A row is data for /import, byte for byte: the checks above let no control character into
    // it, and a path keeps even a character a terminal might take as one (a C1 control).
    out.write_as_is(
        base::csv_field(base::cp437_as_utf8(name)) + "," +
        base::csv_field(base::cp437_as_utf8(areas::area_description_for(dir.name, max_value))) +
        "," + base::csv_field(download) + ",\n");
    ++rows;
  }
  err << "tavrin /scan: "
      << counted(static_cast<long>(scan.directories.size()), "directory", "directories")
      << " with files, " << already << (already == 1 ? " already an area, " : " already areas, ")
      << skipped << " left out, " << counted(rows, "row", "rows") << " written.";
  if (scan.unreadable > 0)
    err << " " << counted(scan.unreadable, "directory", "directories") << " could not be read.";
  err << "\n";
  return 0;
}

}  // namespace shell
