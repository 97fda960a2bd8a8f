#include "shell/run.h"

#include "base/console.h"
#include "base/file_error.h"
#include "base/program_end.h"
#include "config/program.h"
#include "shell/command_line.h"
#include "shell/stop.h"

namespace shell {

Outcome run_to_end(config::Program& program, const std::function<void()>& body) {
  try {
    try {
      body();
      return {};
    } catch (const base::StopRequest& stop) {
      return {finish_stop(program, stop.code, stop.message), {}};
    }
  } catch (const base::ProgramEnd& end) {
    return {end.exit_code, {}};
  } catch (const base::RuntimeError& error) {
    return {error.number, base::runtime_error_line(error.number, error.location)};
  } catch (const base::InputEnded&) {
    // Nobody is left to answer: stop instead of waiting forever, and say why.
    return {1, "Tavrin: keyboard input ended before the run was finished.\r\n"};
  } catch (const base::Terminated& t) {
    return {128 + t.signal, {}};
  }
}

Outcome run(const std::vector<std::string>& args, base::Terminal& terminal) {
  base::Console console(terminal);
  config::Program program(console, args);
  return run_to_end(program, [&] { start(program); });
}

}  // namespace shell
