#include "config/check_run.h"

#include "base/program_end.h"

namespace config {

void run_check(Program&) { base::end_program(0); }

}  // namespace config
