#include "shell/run.h"

#include <exception>
#include <optional>
#include <string>

#include "base/error_report.h"
#include "base/fs/file_error.h"
#include "base/term/console.h"
#include "base/term/terminal.h"
#include "shell/check_run.h"
#include "shell/editor_loop.h"
#include "shell/help_screens.h"
#include "shell/install_run.h"
#include "shell/program_end.h"
#include "shell/run_context.h"
#include "shell/stop.h"

namespace shell {

Outcome run_to_end(base::term::Console& console, const std::function<void()>& body) {
  try {
    try {
      body();
      return {};
    } catch (const StopRequest& stop) {
      return {finish_stop(console, stop.code, stop.message), {}};
    }
  } catch (const ProgramEnd& end) {
    return {end.exit_code, end.error_line};
  } catch (const base::fs::RuntimeError& error) {
    return {error.number, base::error_report(error)};
  } catch (const base::term::InputEnded&) {
    // Nobody is left to answer: stop instead of waiting forever, and say why.
    return {1, "Tavrin: keyboard input ended before the run was finished.\r\n"};
  } catch (const base::term::Terminated& t) {
    return {128 + t.signal, {}};
  } catch (const std::exception& e) {
    // A fault of the program itself: the terminal must still be put back, and the sysop told.
    return {kInternalFault, std::string("Tavrin: internal fault: ") + e.what() + "\r\n"};
  } catch (...) {
    return {kInternalFault, "Tavrin: internal fault.\r\n"};
  }
}

void start(RunContext& context) {
  switch (context.command_line.dispatch) {
    case Dispatch::kHelp:
      show_help(context.console);
    case Dispatch::kCheck:
      run_check(context);
    case Dispatch::kInstall:
      run_install(context);
    case Dispatch::kEditor:
      run_editor(context);
    case Dispatch::kParameterError:
    case Dispatch::kVerify:  // the plain-text modes never reach the screen (main runs them)
    case Dispatch::kScan:
    case Dispatch::kImport:
    case Dispatch::kExport:
    case Dispatch::kUsage:
    case Dispatch::kVersion:
      break;
  }
  show_parameter_error(context.console);
}

Outcome run_parsed(const CommandLine& command_line, base::term::Terminal& terminal) {
  // Every run here draws an 80-column screen: on a smaller terminal the frame would wrap into
  // garbage while the run went on writing files, so it does not start at all.
  if (const std::optional<base::term::TerminalSize> size = terminal.size();
      size && (size->columns < kMinColumns || size->rows < kMinRows)) {
    return {kTerminalTooSmall, "tavrin needs a terminal of at least " +
                                   std::to_string(kMinColumns) + "x" + std::to_string(kMinRows) +
                                   "; this one is " + std::to_string(size->columns) + "x" +
                                   std::to_string(size->rows) + "\n"};
  }
  base::term::Console console(terminal);
  RunContext context{console, command_line};
  return run_to_end(console, [&] { start(context); });
}

Outcome run(const std::vector<std::string>& args, base::term::Terminal& terminal) {
  return run_parsed(parse_command_line(args), terminal);
}

}  // namespace shell
