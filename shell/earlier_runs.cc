#include "shell/earlier_runs.h"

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
    try {
      base::remove_stale_temps(base::find_place(areas::import_backup_name(n), false), disk);
    } catch (const base::RuntimeError&) {
      // A current directory that cannot be read: nothing of Tavrin's can lie there either.
    }
  }
  return finished;
}

}  // namespace shell
