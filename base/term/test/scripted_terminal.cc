/*
 * Plays the test terminal: read_key hands out the queued keys in order, present keeps a copy of
 * the screen for the row checks, and delay records each pause twice, once as asked and once as it
 * lasted. A pause whose number is in arrivals_ marks the first queued key as waiting, and only
 * read_key clears that mark.
 */
#include "base/term/test/scripted_terminal.h"

#include <algorithm>

namespace base::term {

void ScriptedTerminal::add(std::string_view text) {
  for (const char c : text) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
}

std::optional<Key> ScriptedTerminal::read_key() {
  if (keys_.empty()) return std::nullopt;
  const Key k = keys_.front();
  keys_.pop_front();
  key_waiting_ = false;
  return k;
}

void ScriptedTerminal::present(const Screen& screen) { screen_ = screen; }

void ScriptedTerminal::delay(int ms, Wake wake) {
  delays_.push_back(ms);
  const int number = static_cast<int>(delays_.size());
  if (!keys_.empty() && std::find(arrivals_.begin(), arrivals_.end(), number) != arrivals_.end())
    key_waiting_ = true;
  // A kNever pause lasts in full even with a key waiting; 0 is recorded only when the pause allows
  // a key to end it.
  lasted_.push_back(wake == Wake::kOnKey && key_waiting_ ? 0 : ms);
}

int ScriptedTerminal::total_delay() const {
  int sum = 0;
  for (const int d : delays_) sum += d;
  return sum;
}

std::string ScriptedTerminal::row(int y) const {
  std::string text = screen_.row_text(y);
  const auto end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string ScriptedTerminal::rows() const {
  std::string out;
  for (int y = 1; y <= Screen::kRows; ++y) {
    if (y > 1) out += '\n';
    out += row(y);
  }
  return out;
}

}  // namespace base::term
