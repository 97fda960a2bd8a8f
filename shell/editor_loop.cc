#include "shell/editor_loop.h"

#include "base/program_end.h"

namespace shell {

void run_editor(config::Program&) { base::stop_program("NONE", ""); }

}  // namespace shell
