#ifndef BASE_TEST_FILE_ERRORS_H_
#define BASE_TEST_FILE_ERRORS_H_

#include <functional>

namespace base {

/// The error number a file operation ends the program with (the file-error rule); 0 when it
/// returns.
int error_of(const std::function<void()>& op);

/// The same, for a user whom file permissions bind. Root passes every permission check, so as
/// root the operation runs in a child process under the user "nobody" (uid and gid 65534); files
/// that it must be able to change have to be handed to that user first. -1 when the child could
/// not be run.
int error_as_ordinary_user(const std::function<void()>& op);

}  // namespace base

#endif  // BASE_TEST_FILE_ERRORS_H_
