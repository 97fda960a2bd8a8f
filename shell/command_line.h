#ifndef SHELL_COMMAND_LINE_H_
#define SHELL_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace shell {

/// What a start can do, decided by the first two parameters: the five runs on the screen, and the
/// modes that write plain text and take no terminal (/verify, /scan, /import, /export, --help,
/// --version).
enum class Dispatch {
  kHelp,
  kCheck,
  kInstall,
  kEditor,
  kParameterError,
  kVerify,
  kScan,
  kImport,
  kExport,
  kUsage,
  kVersion,
};

/// Applies the tests to the first two parameters, in order; the first that holds decides.
Dispatch dispatch(const std::string& param1, const std::string& param2);

/// The command line, read once; every run takes what it needs from here.
struct CommandLine {
  std::vector<std::string> args;  ///< every parameter, without the program's name
  std::string param1;             ///< the first parameter, cut at 255 characters ("" if none)
  std::string param2;             ///< the second, the same way
  Dispatch dispatch = Dispatch::kEditor;
  bool create_switch = false;  ///< "/CF" or "-CF" (any case) as the first or second parameter
};

CommandLine parse_command_line(const std::vector<std::string>& args);

/// True when characters 2 to 5 of `param` read "CFG=" in any case (the first may be anything):
/// the parameter names a configuration file from its sixth character on.
bool names_config_file(const std::string& param);

/// The configuration file the area editor reads: "tavr.cfg", unless a parameter that is not the
/// create switch names another; such a parameter loses its first five characters ("/cfg="), and
/// the second parameter wins over the first. A parameter of five characters or fewer gives "".
std::string editor_config_file(const CommandLine& command_line);

/// True when the command line asks for a plain-text mode: no screen, usable in a pipe.
bool is_plain_mode(const CommandLine& command_line);

}  // namespace shell

#endif  // SHELL_COMMAND_LINE_H_
