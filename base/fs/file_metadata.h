#ifndef BASE_FS_FILE_METADATA_H_
#define BASE_FS_FILE_METADATA_H_

#include <sys/stat.h>

namespace base::fs {

class Disk;

/// Gives the new file `to` what the file `from` (described by `old`) has besides its bytes: owner
/// and group, permission bits, and every extended attribute, the POSIX ACL among them. True when
/// all of it could be carried over; false when the system refused part of it (another user's
/// file, an attribute that needs a privilege): the new file must then not take the old one's
/// place by a rename, or the file would lose what the sysop gave it. Failures of the calls
/// themselves, other than refusals, end the run by the file-error rule (`name` names the file).
[[nodiscard]] bool carry_metadata(int from, const struct stat& old, int to, const char* name,
                                  Disk& disk);

}  // namespace base::fs

#endif  // BASE_FS_FILE_METADATA_H_
