#include "shell/program_end.h"

#include <utility>

namespace shell {

void stop_program(std::string code, std::string message) {
  throw StopRequest{std::move(code), std::move(message)};
}

void end_program(int exit_code) { throw ProgramEnd{exit_code}; }

}  // namespace shell
