#include "shell/earlier_runs.h"

#include <algorithm>

#include "areas/area_import.h"
#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/site.h"
#include "base/fs/temp_file.h"
#include "base/fs/transaction.h"

namespace shell {

std::vector<std::string> finish_earlier_runs(const std::vector<std::string>& files) {
  base::fs::Disk& disk = base::fs::real_disk();
  std::vector<std::string> finished;
  base::fs::finish_interrupted_writes(files, disk, &finished);
  // The backups of the editor and of /import take their names in the current directory.
  for (std::size_t n = 0; n < areas::kImportBackups; ++n) {
    std::optional<base::fs::Site> site;
    try {
      site.emplace(base::fs::find_site(areas::import_backup_name(n), false));
    } catch (const base::fs::RuntimeError&) {
      continue;  // a current directory that cannot be searched: nothing of Tavrin's lies there
    }
    base::fs::remove_stale_temps(*site, disk);
  }
  return finished;
}

std::vector<std::pair<std::string, std::string>> pending_writes(
    const std::vector<std::string>& files) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string> seen;
  for (const std::string& file : files) {
    const std::optional<base::fs::PendingWrite> pending = base::fs::pending_write(file);
    if (!pending || std::find(seen.begin(), seen.end(), pending->journal) != seen.end()) continue;
    seen.push_back(pending->journal);
    out.emplace_back(file, base::fs::describe(*pending));
  }
  return out;
}

}  // namespace shell
