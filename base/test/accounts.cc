#include "base/test/accounts.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace base {

std::string home_for(uid_t uid) { return "/tmp/tavrin-test-home-" + std::to_string(uid); }

void make_home_for(uid_t uid, gid_t gid) {
  const std::string home = home_for(uid);
  if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) return;
  [[maybe_unused]] const int o = ::chown(home.c_str(), uid, gid);
  [[maybe_unused]] const int m = ::chmod(home.c_str(), 0700);
}

bool become_user(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    return false;
  }
  // Made by the user itself: /tmp lets everyone make a directory, and one of the user's own there
  // is as private as a home.
  const std::string home = home_for(uid);
  if (::mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::stat(home.c_str(), &st) != 0 || st.st_uid != uid) return false;
  return ::setenv("HOME", home.c_str(), 1) == 0;
}

}  // namespace base
