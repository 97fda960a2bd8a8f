/*
 * Tests the trust rules on stat structures built in memory, so no files, links or accounts are
 * needed. Each table case names its situation through SCOPED_TRACE, so a failure shows which one
 * broke.
 */
#include "base/fs/trust.h"

#include <gtest/gtest.h>

namespace base::fs {
namespace {

constexpr uid_t kRunner = 1000, kOther = 1001, kBbs = 1002;

// Only the owner and the mode are set; the other stat fields stay zero, which is all the planter
// rules read.
struct stat dir(uid_t uid, mode_t mode) {
  struct stat st {};
  st.st_uid = uid;
  st.st_mode = S_IFDIR | mode;
  return st;
}

// Who could have put a folder where it is: the writers of every directory above it.
TEST(Trust, PlantersAreTheWritersOfEveryDirectoryAbove) {
  const Planters root;  // "/"
  const struct {
    const char* what;
    std::vector<struct stat> way;  // from "/" down to the folder
    uid_t owner;
    bool planted;  // by trusted users and the folder's owner alone
  } kCases[] = {
      {"root's directories", {dir(0, 0755), dir(0, 0755), dir(kBbs, 0775)}, kBbs, true},
      {"the owner's own folders below root's",
       {dir(0, 0755), dir(kBbs, 0755), dir(kBbs, 0755), dir(kBbs, 0755)},
       kBbs,
       true},
      {"a folder of one user in another's",
       {dir(0, 0755), dir(kOther, 0755), dir(kBbs, 0755)},
       kBbs,
       false},
      {"below a directory the group may write",
       {dir(0, 0755), dir(kBbs, 02775), dir(kBbs, 0755)},
       kBbs,
       false},
      {"below one that anyone may write", {dir(0, 0755), dir(0, 0777), dir(0, 0755)}, 0, false},
      {"sticky, the runner's folder",
       {dir(0, 0755), dir(0, 01777), dir(kRunner, 0700)},
       kRunner,
       true},
      {"sticky, another user's folder",
       {dir(0, 0755), dir(0, 01777), dir(kOther, 0700)},
       kOther,
       true},
      {"sticky, a folder inside another user's",
       {dir(0, 01777), dir(kOther, 0755), dir(kBbs, 0755)},
       kBbs,
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Planters p = root;
    // Each step passes the planters of the directory before it to the next, starting from "/" with
    // nobody. In "a folder of one user in another's", kOther's 0755 directory adds kOther, who is
    // neither trusted nor the owner kBbs, so the result is false.
    for (std::size_t i = 1; i < c.way.size(); ++i) p = planters_below(p, c.way[i - 1], c.way[i]);
    EXPECT_EQ(c.planted, planted_by(p, c.owner, kRunner));
  }
}

TEST(Trust, LinksAreFollowedForTrustedUsersAndTheOwnerOfAFolderNobodyElsePlaced) {
  const struct stat bbs = dir(kBbs, 02775);
  Planters by_root;
  by_root.users = {0};
  Planters by_group;
  by_group.anyone = true;
  EXPECT_TRUE(may_follow_link(0, bbs, by_group, kRunner));
  EXPECT_TRUE(may_follow_link(kRunner, bbs, by_group, kRunner));
  // Only root could have placed the folder, so its owner kBbs is believed.
  EXPECT_TRUE(may_follow_link(kBbs, bbs, by_root, kRunner));
  // The group may write the parent, so anyone could have swapped in the folder and its owner
  // proves nothing.
  EXPECT_FALSE(may_follow_link(kBbs, bbs, by_group, kRunner));  // the folder may be swapped in
  EXPECT_FALSE(may_follow_link(kOther, bbs, by_root, kRunner));
}

// Whether the maker of a lock file could write the file, as the system decides access: owner
// bits for the owner, then named users, then the groups, then everyone else; root always.
TEST(Trust, CouldWriteFollowsTheModeAndTheAcl) {
  struct stat file {};
  file.st_uid = kBbs;
  file.st_gid = 50;
  const auto acl_of = [](std::initializer_list<AccessAcl::Entry> entries) {
    AccessAcl a;
    a.entries = entries;
    return a;
  };
  const AccessAcl none;
  const AccessAcl named = acl_of({{AccessAcl::kUserObj, 6, 0},
                                  {AccessAcl::kUser, 6, kOther},
                                  {AccessAcl::kGroupObj, 4, 0},
                                  {AccessAcl::kMask, 6, 0},
                                  {AccessAcl::kOther, 4, 0}});
  // Same as named but with a mask of 4: kOther's 6 & 4 & 2 is 0, so the named entry no longer
  // writes.
  const AccessAcl masked = acl_of({{AccessAcl::kUserObj, 6, 0},
                                   {AccessAcl::kUser, 6, kOther},
                                   {AccessAcl::kGroupObj, 6, 0},
                                   {AccessAcl::kMask, 4, 0},
                                   {AccessAcl::kOther, 4, 0}});
  const struct {
    const char* what;
    mode_t mode;
    uid_t uid;
    std::vector<gid_t> groups;
    const AccessAcl& acl;
    bool writes;
  } kCases[] = {
      {"root", 0444, 0, {}, none, true},
      {"the owner", 0644, kBbs, {}, none, true},
      {"the owner without its write bit", 0464, kBbs, {50}, none, false},
      {"a member of a group that may write", 0664, kOther, {7, 50}, none, true},
      {"a member of a group that may not", 0646, kOther, {50}, none, false},
      {"everyone else", 0666, kOther, {}, none, true},
      {"not a member", 0664, kOther, {7}, none, false},
      {"named in the ACL", 0664, kOther, {}, named, true},
      {"named, but the mask takes writing away", 0664, kOther, {}, masked, false},
      {"a group member under an ACL", 0664, kRunner, {50}, named, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    file.st_mode = S_IFREG | c.mode;
    EXPECT_EQ(c.writes, could_write(c.uid, c.groups, file, c.acl));
  }
}

TEST(Trust, AclBytesAreReadAsTheSystemKeepsThem) {
  // A version-2 header, then one entry pushed as four little-endian 16-bit values: tag,
  // permissions, and the id's low and high halves.
  std::string bytes("\x02\0\0\0", 4);
  for (const unsigned v : {0x02u, 6u, 0x3e9u, 0u}) {  // user:1001:rw-
    bytes.push_back(static_cast<char>(v & 0xff));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  const AccessAcl acl = AccessAcl::parse(bytes);
  ASSERT_EQ(1u, acl.entries.size());
  EXPECT_EQ(AccessAcl::kUser, acl.entries[0].tag);
  EXPECT_EQ(1001u, acl.entries[0].id);
  // Nine bytes hold no whole entry.
  EXPECT_TRUE(AccessAcl::parse(bytes.substr(0, 9)).entries.empty());
  // Version 1 is not accepted.
  EXPECT_TRUE(AccessAcl::parse(std::string("\x01\0\0\0", 4)).entries.empty());
}

}  // namespace
}  // namespace base::fs
