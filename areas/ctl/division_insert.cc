#include "areas/ctl/division_insert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "areas/ctl/block_writer.h"
#include "areas/ctl/placement.h"
#include "areas/model/new_area.h"
#include "base/fs/disk.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/file_metadata.h"
#include "base/fs/site.h"
#include "base/fs/temp_file.h"
#include "base/fs/transaction.h"
#include "base/line_end.h"
#include "base/line_reader.h"
#include "base/line_writer.h"
#include "base/path.h"
#include "base/text.h"
#include "base/version.h"
#include "config/settings.h"

// How this file works: the backup and the new control file are made under new names beside the
// names they take, and put on disk; the backup then takes its name, and the new file the control
// file's (see the header for the one exception).
//
// Most control files are plain: every line ends with the file's own line end, no 0x1A ends them
// early. Copied as they are, such bytes give exactly what reading and writing them line by line
// gives, so the system copies them without passing them through this program (copy_in_system:
// on file systems with reflinks the backup even shares the old file's blocks):
//   1. the backup: the whole old file, copied first, so that the disk writes it while the lines
//      are looked at;
//   2. the plan (areas/ctl/placement.h): the lines up to the first one that opens the division,
//   read
//      from the start and split by the file's first line end, and the bytes behind it looked at
//      (not copied) for a 0x1A or a lone CR; when there is no such line the whole file is read.
//      Then the file's own line-end style, that of its last line end (base/line_end.h), must be
//      the one the lines were split by;
//   3. the backup ends with its two closing lines, goes on disk and takes its name;
//   4. the new file: the old bytes up to and including the division line, the block, the rest of
//      the old bytes, each copied by the system; at the end when no line opens the division.
// A last line without its line end gets one in both files, as line by line. When the file is not
// plain, not a regular file, or the system cannot copy between the files (no such calls, other
// file systems), the insertion takes the older path before anything has taken a name: the plan is
// made again for the lines in the file's own style, and every line written to both files by it.
//
// Lines are carried in pieces of bounded size, so a line of any length reaches both files
// unchanged and memory does not grow with the file. The division test looks at the first 255
// characters of a line, the part a line string has always held.

namespace areas::ctl {

namespace {

std::string created_line() { return std::string("%created by Tavrin ") + base::kVersion; }
std::string backup_line() {
  return std::string("%backup-file created by Tavrin ") + base::kVersion;
}

// The backup's copy: the old content, its last line ended, in `temp`, a new file beside the
// backup's name. Copied by the system where the file is plain; else, the older path, the file is
// read once more in its own line-end style and every line goes through this program into the
// backup and into `next` (which then has the new content whole). Returns the plan made; `in` is
// left where the bytes of a plain file are copied from.
PlacementPlan write_backup(const base::fs::LockedFile& ctl, base::LineReader& in, long long size,
                           const std::vector<model::PlacedBlock>& blocks,
                           const base::fs::Site& backup_site, const std::string& backup_name,
                           std::optional<base::fs::TempFile>& temp, base::LineWriter& next,
                           base::fs::Disk& disk, const InsertionHooks& hooks) {
  const std::string& name = ctl.site.named();
  temp.emplace(backup_site, disk);
  // Named as the sysop knows it, in messages.
  base::LineWriter backup = base::LineWriter::borrow(temp->fd(), backup_name, in.line_end(), disk);
  std::optional<PlacementPlan> plan = copy_backup(in, size, backup, blocks, hooks.system_copy);
  if (!plan) {
    if (hooks.line_by_line) hooks.line_by_line();
    backup.close();
    temp.emplace(backup_site, disk);
    in = base::LineReader::borrow(ctl.fd.get(), name);
    plan = plan_placement(in, blocks, size);
    plan->plain = false;
    in = base::LineReader::borrow(ctl.fd.get(), name);
    backup = base::LineWriter::borrow(temp->fd(), backup_name, in.line_end(), disk);
    next = base::LineWriter::borrow(next.descriptor(), name, in.line_end(), disk);
    write_by_lines(*plan, in, backup, next, blocks);
  }
  backup.close();
  return *plan;
}

}  // namespace

std::string header_text() {
  std::string out;
  for (const std::string& line : {created_line(), std::string("%") + base::kNotice, std::string(),
                                  std::string("%errors found!"), std::string()}) {
    out += line + "\n";
  }
  return out;
}

void prepare_insertion(const std::vector<model::PlacedBlock>& blocks, base::fs::LockedFile& ctl,
                       const std::string& backup_name, base::fs::Transaction& transaction,
                       base::fs::Disk& disk, const InsertionHooks& hooks) {
  base::fs::make_missing(ctl, header_text(), disk);
  const std::string& name = ctl.site.named();
  const base::fs::Site backup_site = model::find_backup_site(ctl, backup_name, disk);
  struct stat ctl_st {};
  if (::fstat(ctl.fd.get(), &ctl_st) != 0)
    base::fs::fail_errno(errno, name, base::fs::FileOp::kStat);
  const long long size = ctl_st.st_size;

  // The new file is made first, beside the control file, with what the control file has besides
  // its bytes: owner, group, mode and attributes. Where it cannot have them all (Tavrin run by
  // another user who writes through the group), or where the control file has more names than
  // one, it cannot take the control file's place by a rename: its content is then copied into the
  // control file itself.
  std::optional<base::fs::TempFile> next_temp(std::in_place, ctl.site, disk);
  bool by_rename =
      base::fs::carry_metadata(ctl.fd.get(), ctl_st, next_temp->fd(), name.c_str(), disk) &&
      ctl_st.st_nlink == 1;
  // Split by the first line end, so that nothing behind the division line is read before the
  // line is found. The new file keeps the line ends of the file read: CR LF stays CR LF.
  base::LineReader in =
      base::LineReader::borrow(ctl.fd.get(), name, base::LineReader::StyleFrom::kFirstLineEnd);
  base::LineWriter next = base::LineWriter::borrow(next_temp->fd(), name, in.line_end(), disk);

  std::optional<PlacementPlan> plan;
  if (by_rename && hooks.system_copy != base::fs::SystemCopy::kNone)
    plan = plan_plain(in, size, blocks);
  if (plan) {
    // The new file first, whole and on disk; then the backup as the old file itself. A full disk
    // while the new file is written leaves the backup's name as it was.
    write_by_bytes(*plan, in, size, next, blocks, hooks.system_copy);
    next.sync();
  }
  // The backup's two closing lines, in the file's own line ends (which a plain file's plan was
  // checked to split by).
  const std::string line_end(base::line_end_bytes(base::detect_line_end(ctl.fd.get())));
  const std::string closing = line_end + backup_line() + line_end;
  const std::string completion(plan ? plan->completion : std::string_view());
  const bool linked = model::keep_backup(
      ctl, backup_site, backup_name, plan.has_value(), completion, closing, transaction, disk, [&] {
        // The backup as a copy, and the new file from the plan again (a new file already written
        // is written anew: the system refused the link, which is rare).
        if (plan) {
          next.close();
          next_temp.emplace(ctl.site, disk);
          // What the first one got, the second must get too, or it may not take the file's place.
          by_rename =
              base::fs::carry_metadata(ctl.fd.get(), ctl_st, next_temp->fd(), name.c_str(), disk);
          next = base::LineWriter::borrow(next_temp->fd(), name, in.line_end(), disk);
        }
        in = base::LineReader::borrow(ctl.fd.get(), name,
                                      base::LineReader::StyleFrom::kFirstLineEnd);
        std::optional<base::fs::TempFile> copy;
        plan =
            write_backup(ctl, in, size, blocks, backup_site, backup_name, copy, next, disk, hooks);
        return std::move(*copy);
      });
  if (!linked) {
    if (plan->plain) {
      write_by_bytes(*plan, in, size, next, blocks, hooks.system_copy);
      next.start_sync();
    }
  }
  in.close();
  next.sync();
  next.close();
  if (hooks.before_replace) hooks.before_replace();
  if (by_rename) {
    transaction.replace(ctl, std::move(*next_temp));
  } else {
    transaction.rewrite(ctl, std::move(*next_temp));
  }
}

}  // namespace areas::ctl
