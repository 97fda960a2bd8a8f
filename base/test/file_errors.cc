/*
 * Runs a file operation and returns the error number carried by the fs::RuntimeError it throws, or
 * 0 if it returns. As root, the operation runs in a forked child under uid and gid 65534, and the
 * child's exit status carries the number back.
 */
#include "base/test/file_errors.h"

#include <sys/wait.h>
#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/test/accounts.h"

namespace base {

int error_of(const std::function<void()>& op) {
  try {
    op();
  } catch (const fs::RuntimeError& e) {
    return e.number;
  }
  return 0;
}

int error_as_ordinary_user(const std::function<void()>& op) {
  if (::geteuid() != 0) return error_of(op);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // 255 marks a child that could not become that user.
    if (!become_user(65534, 65534)) ::_exit(255);
    ::_exit(error_of(op));
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace base
