// Placeholder until the real terminal lands.
#include "base/ansi_terminal.h"

#include <unistd.h>

namespace base {

AnsiTerminal::AnsiTerminal() = default;
AnsiTerminal::~AnsiTerminal() = default;
// Reads one byte from standard input. End of input or a failed read gives std::nullopt.
std::optional<Key> AnsiTerminal::read_key() {
  unsigned char c;
  if (::read(0, &c, 1) != 1) return std::nullopt;
  return Key::character(c);
}
void AnsiTerminal::present(const Screen&) {}
// Converts ms from milliseconds to the microseconds that usleep takes.
void AnsiTerminal::delay(int ms) { ::usleep(ms * 1000); }
void AnsiTerminal::restore() {}

}  // namespace base
