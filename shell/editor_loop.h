#ifndef SHELL_EDITOR_LOOP_H_
#define SHELL_EDITOR_LOOP_H_

namespace config {
struct Program;
}

namespace shell {

/// The area editor: frame, settings, access test, area listing, then creation cycles until the
/// operator presses "0". Never returns: ends through the stop routine (base::stop_program).
[[noreturn]] void run_editor(config::Program& program);

}  // namespace shell

#endif  // SHELL_EDITOR_LOOP_H_
