#ifndef BASE_TEST_ACCOUNTS_H_
#define BASE_TEST_ACCOUNTS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace base {

/// In a child process of a test run as root: becomes the user `uid` (group `gid`, supplementary
/// groups `groups`) and gives it a home directory of its own ($HOME, under /tmp, made once per
/// user), where its runs keep the key that seals their journals. False when the system refuses.
bool become_user(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {});

/// The home `become_user` gives `uid`: for a test that starts the program as that user itself
/// (setpriv), which must make it first with `make_home_for`.
std::string home_for(uid_t uid);
/// Makes that home, as root: the user's own, mode 0700.
void make_home_for(uid_t uid, gid_t gid);

}  // namespace base

#endif  // BASE_TEST_ACCOUNTS_H_
