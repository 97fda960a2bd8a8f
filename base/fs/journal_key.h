#ifndef BASE_FS_JOURNAL_KEY_H_
#define BASE_FS_JOURNAL_KEY_H_

#include <optional>
#include <string>

namespace base::fs {

/// The secret key that seals the journals of the user running Tavrin (base/fs/journal.h): 32 random
/// bytes in "~/.local/state/tavrin/journal.key" of that user (the home directory from the user
/// database, else $HOME), made the first time a journal is written. Only a home directory and
/// folders that belong to the user and that no one else may write are used, and only a key file
/// of the user's alone (mode 0600 or less, one name): whoever could read or change it could seal a
/// journal of their own. Where there is no such place the run ends with error 5 and a reason.
const std::string& journal_key();

/// The key where this user has one already, read under the same rules; std::nullopt where there
/// is none (nothing is made) or it cannot be used.
std::optional<std::string> existing_journal_key();

}  // namespace base::fs

#endif  // BASE_FS_JOURNAL_KEY_H_
