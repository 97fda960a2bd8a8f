#ifndef SHELL_LOCK_WAIT_H_
#define SHELL_LOCK_WAIT_H_

#include <functional>
#include <optional>

#include "base/fs/file_lock.h"

namespace base::term {
class Console;
}  // namespace base::term

namespace shell {

/// How long a run waits for another run's lock before it gives up, and how often it tries.
inline constexpr int kLockWaitMs = 5000;
inline constexpr int kLockPollMs = 100;

/// One try for a lock: the lock, or std::nullopt with the name of the file another process holds
/// in `busy`.
using TryLock = std::function<std::optional<base::fs::FileLock>(std::string& busy)>;

/// Tries `try_lock` until it gives the lock, for kLockWaitMs at most: after the first failed try
/// it calls `waiting` once with the busy file's name, then pauses kLockPollMs through `pause`
/// before each further try. std::nullopt when the time is up, the busy file's name in `busy`.
std::optional<base::fs::FileLock> poll_for_lock(
    const TryLock& try_lock, const std::function<void(const std::string& busy)>& waiting,
    const std::function<void(int ms)>& pause, std::string& busy);

/// Takes the lock `try_lock` gives. While another process holds it, the status line says which
/// file is locked and the run tries again every kLockPollMs; once it has the lock the status line
/// shows again what it showed before. After kLockWaitMs of waiting it gives up: std::nullopt,
/// the busy file's name in `busy`.
std::optional<base::fs::FileLock> wait_for_lock(base::term::Console& con, const TryLock& try_lock,
                                                std::string& busy);

}  // namespace shell

#endif  // SHELL_LOCK_WAIT_H_
