/*
 * Decides whether a run may write a target file, given who could have written the configuration:
 * its owner unless trusted, its group when group-writable, everyone when world-writable. Each must
 * be able to write the target by its status and ACL; the first who cannot yields a message naming
 * them.
 */
#include "config/origin.h"

#include "base/fs/site.h"
#include "base/fs/trust.h"

namespace config {

namespace {

// A user of whom nothing is known but the groups given: a member of a group, or anyone.
constexpr uid_t kSomeone = static_cast<uid_t>(-2);

}  // namespace

std::optional<std::string> beyond_origin(const ConfigOrigin& origin, const std::string& config_file,
                                         const struct stat& target, const base::fs::AccessAcl& acl,
                                         uid_t runner) {
  // Settings read from no file put no limit on writing.
  if (!origin.known) return std::nullopt;
  const std::string shown = config_file + " belongs to " + base::fs::user_named(origin.uid);
  if (!base::fs::trusted_user(origin.uid, runner)) {
    bool known = false;
    std::vector<gid_t> groups = base::fs::groups_of(origin.uid, &known);
    // When the owner's groups cannot be looked up, only the file's group counts.
    if (!known) groups = {origin.gid};
    if (!base::fs::could_write(origin.uid, groups, target, acl))
      return shown + ", who may not write this file - Tavrin writes nothing for the configuration";
  }
  if ((origin.mode & S_IWGRP) != 0 && !base::fs::could_write(kSomeone, {origin.gid}, target, acl)) {
    return config_file +
           " may be written by its group, which may not write this file - Tavrin "
           "writes nothing for the configuration";
  }
  // With no groups given, only the target's permissions for others count.
  if ((origin.mode & S_IWOTH) != 0 && !base::fs::could_write(kSomeone, {}, target, acl)) {
    return config_file +
           " may be written by everyone, who may not write this file - Tavrin "
           "writes nothing for the configuration";
  }
  return std::nullopt;
}

}  // namespace config
