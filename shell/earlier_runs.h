#ifndef SHELL_EARLIER_RUNS_H_
#define SHELL_EARLIER_RUNS_H_

#include <string>
#include <vector>

namespace shell {

/// What a run that writes does before it reads or writes a control file: it finishes the writes
/// of its own user's earlier runs that were killed in the middle (from their journals beside
/// `files`, the files the configuration names) and removes what such runs left: their temporary
/// files and lock files there, and the temporary files of backups in the current directory.
/// Returns a note per write finished. Failures (a journal that is not this user's to finish) end
/// the run by the file-error rule.
std::vector<std::string> finish_earlier_runs(const std::vector<std::string>& files);

/// What a run that only reads does instead: it changes nothing, and names each write of `files`
/// that an earlier run left unfinished, with who will finish it (base::fs::describe), one text per
/// file.
std::vector<std::pair<std::string, std::string>> pending_writes(
    const std::vector<std::string>& files);

}  // namespace shell

#endif  // SHELL_EARLIER_RUNS_H_
