/*
 * Raises the run's two ends as thrown values for the entry to catch, so neither function returns.
 */
#include "shell/program_end.h"

#include <utility>

namespace shell {

void stop_program(std::string code, std::string message) {
  throw StopRequest{std::move(code), std::move(message)};
}

void end_program(int exit_code, std::string error_line) {
  throw ProgramEnd{exit_code, std::move(error_line)};
}

}  // namespace shell
