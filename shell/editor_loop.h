#ifndef SHELL_EDITOR_LOOP_H_
#define SHELL_EDITOR_LOOP_H_

namespace shell {

struct RunContext;

/// The area editor: frame, settings, access test, area listing, then creation cycles until the
/// operator presses "0". Never returns: ends through the stop routine.
[[noreturn]] void run_editor(RunContext& context);

}  // namespace shell

#endif  // SHELL_EDITOR_LOOP_H_
