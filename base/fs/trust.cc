/*
 * Decides from stat fields, ACL bytes and the user database whether something other than root, the
 * running user or a given owner could have placed a directory, written a file or planted a link.
 * Callers fold planters_below from "/" downward, one parent–child pair per step, to gather who
 * could have renamed or replaced each directory; planted_by and may_follow_link then judge that
 * set against an owner. could_write applies the mode and a parsed POSIX access ACL to a user whose
 * groups come from groups_of. The two ACL readers hand the raw extended attribute to
 * AccessAcl::parse.
 */
#include "base/fs/trust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace base::fs {

bool trusted_user(uid_t uid, uid_t runner) { return uid == 0 || uid == runner; }

Planters planters_below(const Planters& above, const struct stat& parent,
                        const struct stat& child) {
  // The users already gathered above carry over unchanged; add skips a uid already present, so a
  // long path of one owner keeps the list short.
  Planters p = above;
  const auto add = [&](uid_t uid) {
    if (std::find(p.users.begin(), p.users.end(), uid) == p.users.end()) p.users.push_back(uid);
  };
  add(parent.st_uid);
  // Mask 022 is the group and other write bits; the owner's own write bit needs no test, since the
  // owner was added just above.
  if ((parent.st_mode & 022) != 0) {
    // Others may write the parent: in a sticky one they may add names, but rename or remove only
    // their own; an entry stays where its owner (or the directory's) put it.
    if ((parent.st_mode & S_ISVTX) != 0) {
      add(child.st_uid);
    } else {
      p.anyone = true;
    }
  }
  return p;
}

bool planted_by(const Planters& p, uid_t owner, uid_t runner) {
  // With no users and anyone false (as for "/"), all_of over the empty list yields true; any
  // single user who is neither trusted nor `owner` makes it false.
  return !p.anyone && std::all_of(p.users.begin(), p.users.end(),
                                  [&](uid_t u) { return trusted_user(u, runner) || u == owner; });
}

bool may_follow_link(uid_t link_owner, const struct stat& directory, const Planters& planters,
                     uid_t runner) {
  return trusted_user(link_owner, runner) ||
         (link_owner == directory.st_uid && planted_by(planters, link_owner, runner));
}

AccessAcl AccessAcl::parse(std::string_view bytes) {
  AccessAcl acl;
  // Little-endian 16-bit read; callers keep at + 1 inside bytes.
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  // Only version 2 with whole 8-byte entries is read: 12 bytes give one entry, 9 bytes give none.
  if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || u16(0) != 2) return acl;
  for (std::size_t at = 4; at + 8 <= bytes.size(); at += 8) {
    // The id is two little-endian halves, so bytes e9 03 00 00 give 1001.
    acl.entries.push_back({u16(at), u16(at + 2), u16(at + 4) | u16(at + 6) << 16});
  }
  return acl;
}

bool could_write(uid_t uid, const std::vector<gid_t>& groups, const struct stat& st,
                 const AccessAcl& acl) {
  if (uid == 0) return true;
  if (uid == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
  const auto member = [&](gid_t g) {
    return std::find(groups.begin(), groups.end(), g) != groups.end();
  };
  if (acl.entries.empty()) {
    if (member(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
  }
  // With an ACL the group bits of the mode are its mask, and access goes by its entries.
  unsigned mask = 7;
  // Without a mask entry the mask stays 7 and takes nothing away.
  for (const auto& e : acl.entries) {
    if (e.tag == AccessAcl::kMask) mask = e.perm;
  }
  // A named user entry decides before any group; the owner was already decided by the mode above.
  for (const auto& e : acl.entries) {
    if (e.tag == AccessAcl::kUser && e.id == uid) return (e.perm & mask & 2) != 0;
  }
  bool in_a_group = false;
  for (const auto& e : acl.entries) {
    const bool matches = (e.tag == AccessAcl::kGroupObj && member(st.st_gid)) ||
                         (e.tag == AccessAcl::kGroup && member(static_cast<gid_t>(e.id)));
    if (!matches) continue;
    in_a_group = true;
    // Any one matching group entry that allows writing is enough; matching ones that do not still
    // end the search below, without falling through to others.
    if ((e.perm & mask & 2) != 0) return true;
  }
  if (in_a_group) return false;
  return (st.st_mode & S_IWOTH) != 0;
}

std::vector<gid_t> groups_of(uid_t uid, bool* known) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (known != nullptr) *known = false;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return {};
  if (known != nullptr) *known = true;
  std::vector<gid_t> groups(64);
  for (;;) {
    int n = static_cast<int>(groups.size());
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) >= 0) {
      groups.resize(static_cast<std::size_t>(n));
      return groups;
    }
    // A failing call that does not ask for more room leaves only the primary group.
    if (n <= static_cast<int>(groups.size())) return {pw.pw_gid};
    groups.resize(static_cast<std::size_t>(n));
  }
}

AccessAcl access_acl_of(int fd) {
  std::string bytes(1024, '\0');
  // A file with no ACL, or a failing read, gives n <= 0 and so an empty ACL, which could_write
  // treats as mode bits alone.
  const ssize_t n = ::fgetxattr(fd, "system.posix_acl_access", bytes.data(), bytes.size());
  if (n <= 0) return {};
  bytes.resize(static_cast<std::size_t>(n));
  return AccessAcl::parse(bytes);
}

AccessAcl access_acl_at(int dir, const std::string& name) {
  // A descriptor that only names the file (O_PATH): nothing is opened for reading, and a FIFO
  // does not block; its attributes are read through /proc.
  const int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  std::string bytes(1024, '\0');
  const ssize_t n = ::getxattr(proc, "system.posix_acl_access", bytes.data(), bytes.size());
  ::close(fd);
  if (n <= 0) return {};
  bytes.resize(static_cast<std::size_t>(n));
  return AccessAcl::parse(bytes);
}

}  // namespace base::fs
