#include "shell/earlier_runs.h"

#include <algorithm>

#include "areas/area_import.h"
#include "base/disk.h"
#include "base/file_error.h"
#include "base/place.h"
#include "base/temp_file.h"
#include "base/transaction.h"

namespace shell {

std::vector<std::string> finish_earlier_runs(const std::vector<std::string>& files) {
  base::Disk& disk = base::real_disk();
  std::vector<std::string> finished;
  base::finish_interrupted_writes(files, disk, &finished);
  // The backups of the editor and of /import take their names in the current directory.
  for (std::size_t n = 0; n < areas::kImportBackups; ++n) {
    std::optional<base::Place> place;
    try {
      place.emplace(base::find_place(areas::import_backup_name(n), false));
    } catch (const base::RuntimeError&) {
      continue;  // a current directory that cannot be searched: nothing of Tavrin's lies there
    }
    base::remove_stale_temps(*place, disk);
  }
  return finished;
}

std::vector<std::pair<std::string, std::string>> pending_writes(
    const std::vector<std::string>& files) {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::string> seen;
  for (const std::string& file : files) {
    const std::optional<base::PendingWrite> pending = base::pending_write(file);
    if (!pending || std::find(seen.begin(), seen.end(), pending->journal) != seen.end()) continue;
    seen.push_back(pending->journal);
    out.emplace_back(file, base::describe(*pending));
  }
  return out;
}

}  // namespace shell
