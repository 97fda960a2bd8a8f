#ifndef BASE_FS_TRUST_H_
#define BASE_FS_TRUST_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// Whom a Tavrin run trusts with what it reads and writes. In a BBS directory that the BBS's group
// may write, any member can put a link, a lock file, a journal or a whole folder at a name Tavrin
// uses; a run as root must not let such a file lead it anywhere the member could not go alone.
// These are the rules, as pure functions of what the system says about the files, so that each
// can be tried without an account of its own.

namespace base::fs {

/// Root and the user running Tavrin: whatever they made, Tavrin may act on.
bool trusted_user(uid_t uid, uid_t runner);

/// Who could have planted a directory where it is: the users who may rename or replace it, or one
/// of the directories above it, in their directories; `anyone` when a group or everyone may.
struct Planters {
  bool anyone = false;
  std::vector<uid_t> users;
};

/// The planters of the directory `child`, entered from `parent`, whose planters are `above`: they,
/// and the writers of `parent` itself. In a sticky directory (as /tmp), where only an entry's
/// owner or the directory's may rename it, those two alone. "/" is planted by nobody.
Planters planters_below(const Planters& above, const struct stat& parent, const struct stat& child);

/// True when nobody but trusted users and `owner` could have put the directory whose planters are
/// `p` where it is.
bool planted_by(const Planters& p, uid_t owner, uid_t runner);

/// The rule for links (as the kernel's protected_symlinks, for every directory): a symbolic link
/// is followed when it belongs to a trusted user, or to the owner of the directory that holds it
/// where nobody but trusted users and that owner could have put the directory there (a folder
/// someone else could have swapped in proves nothing).
bool may_follow_link(uid_t link_owner, const struct stat& directory, const Planters& planters,
                     uid_t runner);

/// A POSIX access ACL as the system keeps it in "system.posix_acl_access": a 4-byte version, then
/// entries of a 2-byte tag, 2-byte permissions and a 4-byte id. Empty: the file has none.
struct AccessAcl {
  struct Entry {
    unsigned tag = 0;
    unsigned perm = 0;
    unsigned id = 0;
  };
  std::vector<Entry> entries;
  static constexpr unsigned kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08,
                            kMask = 0x10, kOther = 0x20;
  /// The entries of the attribute's bytes; none when they are not a whole ACL.
  static AccessAcl parse(std::string_view bytes);
};

/// True when the user `uid`, a member of `groups`, could write the file `st` (with the ACL `acl`)
/// by its permissions, as the system decides access: root always; the owner by the owner's bits;
/// a user named in the ACL, then the groups, then everyone else.
bool could_write(uid_t uid, const std::vector<gid_t>& groups, const struct stat& st,
                 const AccessAcl& acl);

/// The groups of the user `uid` by the user database (the primary group first); `known` is false
/// when the database has no such user.
std::vector<gid_t> groups_of(uid_t uid, bool* known = nullptr);

/// The access ACL of the open file `fd` (empty where it has none or the system keeps none).
AccessAcl access_acl_of(int fd);
/// The same for the file `name` in the directory `dir`, a link at the name not followed.
AccessAcl access_acl_at(int dir, const std::string& name);

}  // namespace base::fs

#endif  // BASE_FS_TRUST_H_
