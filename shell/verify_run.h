#ifndef SHELL_VERIFY_RUN_H_
#define SHELL_VERIFY_RUN_H_

#include <string>
#include <vector>

namespace base {
class PlainOutput;
}  // namespace base

namespace shell {

/// `tavrin /verify [/cfg=<file>]` checks every control file of the configuration (each found
/// through BBSPATH, as the editor finds it); `tavrin /verify FILE...` checks the files named.
/// `args` are all parameters, "/verify" first. Every problem goes to `out` as "FILE:LINE: message"
/// (UTF-8), then one summary line; a file that cannot be read is reported on `err`. Returns the
/// exit code: 0 nothing found, 1 problems found, 2 a file could not be read (2 wins over 1).
int run_verify(const std::vector<std::string>& args, base::PlainOutput& out,
               base::PlainOutput& err);

}  // namespace shell

#endif  // SHELL_VERIFY_RUN_H_
