/*
 * Ends the program at once with exit code 0, asking nothing.
 */
#include "config/install_questions.h"

#include "base/program_end.h"

namespace config {

void run_install(Program&) { base::end_program(0); }

}  // namespace config
