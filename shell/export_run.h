#ifndef SHELL_EXPORT_RUN_H_
#define SHELL_EXPORT_RUN_H_

#include <string>
#include <vector>

namespace base {
class PlainOutput;
}  // namespace base

namespace shell {

/// `tavrin /export FILE...`: the areas of each control file (FILEAREA.CTL, as Maximus reads it)
/// or areas.toml file (a name ending in ".toml") named, in order, as one CSV table in /import's
/// columns (UTF-8) on `out`. A file that cannot be read is said on `err`, and then nothing is
/// written (exit code 2); an areas.toml that the BBS refuses is exported as read, with a warning
/// on `err` (exit code 1). Otherwise exit code 0.
int run_export(const std::vector<std::string>& args, base::PlainOutput& out,
               base::PlainOutput& err);

}  // namespace shell

#endif  // SHELL_EXPORT_RUN_H_
