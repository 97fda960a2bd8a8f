/*
 * Parses the raw parameters once into a CommandLine: the first two are cut to 255 characters,
 * dispatch picks the run by testing them in a fixed order, and the create switch is noted wherever
 * it stands. A switch is "/" or "-" and then exactly the given word, compared in upper case.
 * editor_config_file and is_plain_mode read the parsed fields later.
 */
#include "shell/command_line.h"

#include <string_view>

#include "base/text.h"

namespace shell {

namespace {

// "/" or "-", then `word` in any case.
bool is_switch(const std::string& param, std::string_view word) {
  // The empty test comes before param[0] is read; comparing the whole rest means "/checkx" is no
  // switch.
  return !param.empty() && (param[0] == '/' || param[0] == '-') &&
         base::equal_upper(std::string_view(param).substr(1), word);
}

bool is_create_switch(const std::string& param) { return is_switch(param, "CF"); }

}  // namespace

bool names_config_file(const std::string& param) {
  // "/cfg=my.cfg" gives "cfg=" and holds; "/cfg" gives only "cfg" and fails.
  return base::equal_upper(base::copy_str(param, 2, 4), "CFG=");
}

// The first match wins, so "/?" decides whatever follows and "/check /cfg=x" is a check; the
// second parameter counts only for "cfg=", so "/x /cf" is a parameter error.
Dispatch dispatch(const std::string& param1, const std::string& param2) {
  if (param1 == "--help") return Dispatch::kUsage;
  if (param1 == "--version") return Dispatch::kVersion;
  if (param1 == "/?" || param1 == "-?") return Dispatch::kHelp;
  if (is_switch(param1, "CHECK")) return Dispatch::kCheck;
  if (is_switch(param1, "VERIFY")) return Dispatch::kVerify;
  if (is_switch(param1, "SCAN")) return Dispatch::kScan;
  if (is_switch(param1, "IMPORT")) return Dispatch::kImport;
  if (is_switch(param1, "EXPORT")) return Dispatch::kExport;
  if (is_switch(param1, "I")) return Dispatch::kInstall;
  // An empty first parameter chooses the editor before the second is looked at.
  if (param1.empty()) return Dispatch::kEditor;
  if (names_config_file(param1)) return Dispatch::kEditor;
  if (is_create_switch(param1)) return Dispatch::kEditor;
  if (names_config_file(param2)) return Dispatch::kEditor;
  return Dispatch::kParameterError;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  c.args = args;
  c.param1 = !args.empty() ? base::cut255(args[0]) : std::string();
  c.param2 = args.size() > 1 ? base::cut255(args[1]) : std::string();
  c.dispatch = dispatch(c.param1, c.param2);
  // Noted in either place whatever the dispatch, since run_check reads it too.
  c.create_switch = is_create_switch(c.param1) || is_create_switch(c.param2);
  return c;
}

std::string editor_config_file(const CommandLine& command_line) {
  std::string config_file = "tavr.cfg";
  // param2 is visited last, so it overwrites param1; removing five characters turns "/cfg=my.cfg"
  // into "my.cfg".
  for (const std::string* param : {&command_line.param1, &command_line.param2}) {
    if (param->empty() || is_create_switch(*param)) continue;
    config_file = *param;
    base::delete_str(config_file, 1, 5);
  }
  return config_file;
}

bool is_plain_mode(const CommandLine& command_line) {
  const Dispatch d = command_line.dispatch;
  return d == Dispatch::kVerify || d == Dispatch::kScan || d == Dispatch::kImport ||
         d == Dispatch::kExport || d == Dispatch::kUsage || d == Dispatch::kVersion;
}

}  // namespace shell
