#include "shell/command_line.h"

#include "base/text.h"

namespace shell {

namespace {

// Characters 2 to 5 read "CFG=" (the first character may be anything).
bool names_config(const std::string& param) { return base::equal_upper(base::copy_str(param, 2, 4), "CFG="); }

}  // namespace

bool is_create_switch(const std::string& param) {
  return base::equal_upper(param, "/CF") || base::equal_upper(param, "-CF");
}

Dispatch dispatch(const std::string& param1, const std::string& param2) {
  if (param1 == "--help") return Dispatch::kUsage;
  if (param1 == "--version") return Dispatch::kVersion;
  if (param1 == "/?" || param1 == "-?") return Dispatch::kHelp;
  if (base::equal_upper(param1, "-CHECK") || base::equal_upper(param1, "/CHECK")) return Dispatch::kCheck;
  if (base::equal_upper(param1, "-VERIFY") || base::equal_upper(param1, "/VERIFY")) return Dispatch::kVerify;
  if (base::equal_upper(param1, "-SCAN") || base::equal_upper(param1, "/SCAN")) return Dispatch::kScan;
  if (base::equal_upper(param1, "-IMPORT") || base::equal_upper(param1, "/IMPORT")) return Dispatch::kImport;
  if (param1 == "/i" || param1 == "-i" || param1 == "/I" || param1 == "-I") return Dispatch::kInstall;
  if (param1.empty()) return Dispatch::kEditor;
  if (names_config(param1)) return Dispatch::kEditor;
  if (is_create_switch(param1)) return Dispatch::kEditor;
  if (names_config(param2)) return Dispatch::kEditor;
  return Dispatch::kParameterError;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine c;
  c.args = args;
  c.param1 = args.size() > 0 ? base::cut255(args[0]) : std::string();
  c.param2 = args.size() > 1 ? base::cut255(args[1]) : std::string();
  c.dispatch = dispatch(c.param1, c.param2);
  c.create_switch = is_create_switch(c.param1) || is_create_switch(c.param2);
  return c;
}

std::string editor_config_file(const CommandLine& command_line) {
  std::string config_file = "tavr.cfg";
  for (const std::string* param : {&command_line.param1, &command_line.param2}) {
    if (param->empty() || is_create_switch(*param)) continue;
    config_file = *param;
    base::delete_str(config_file, 1, 5);
  }
  return config_file;
}

bool is_plain_mode(const CommandLine& command_line) {
  const Dispatch d = command_line.dispatch;
  return d == Dispatch::kVerify || d == Dispatch::kScan || d == Dispatch::kImport || d == Dispatch::kUsage ||
         d == Dispatch::kVersion;
}

}  // namespace shell
