#ifndef BASE_TERM_TEST_SCRIPTED_TERMINAL_H_
#define BASE_TERM_TEST_SCRIPTED_TERMINAL_H_

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/term/key.h"
#include "base/term/screen.h"
#include "base/term/terminal.h"

namespace base::term {

/// The terminal of the tests: keys queued in advance, the last screen presented kept for
/// assertions, pauses recorded and never slept. Once the queue is empty read_key returns
/// std::nullopt, so a script that is too short ends the run instead of hanging it.
///
/// A queued key counts as typed only when the prompt that reads it asks, so it ends no pause.
/// key_arrives_at_pause(n) makes the next queued key arrive during the n-th pause instead: from
/// then on it is waiting, and it ends that pause and every later one that a key may end, until a
/// prompt reads it.
class ScriptedTerminal : public Terminal {
 public:
  /// Queues keys: each string adds its bytes as character keys, each Key is added as it is.
  template <typename... Parts>
  void type(const Parts&... parts) {
    (add(parts), ...);
  }

  std::optional<Key> read_key() override;
  void present(const Screen& screen) override;
  void delay(int ms, Wake wake) override;
  /// The size set by set_size; none until then, as for a pipe.
  std::optional<TerminalSize> size() const override { return size_; }
  void set_size(int columns, int rows) { size_ = TerminalSize{columns, rows}; }

  const Screen& screen() const { return screen_; }
  /// Row `y` (from 1) as text, trailing blanks removed.
  std::string row(int y) const;
  /// All 25 rows, trailing blanks removed, joined by "\n".
  std::string rows() const;
  /// The pauses in the order they were asked for.
  const std::vector<int>& delays() const { return delays_; }
  int total_delay() const;
  /// How long each pause of delays() lasted: as asked, or 0 when a waiting key ended it.
  const std::vector<int>& lasted() const { return lasted_; }
  /// The first key still queued when the `n`-th pause (from 1) starts arrives during it.
  void key_arrives_at_pause(int n) { arrivals_.push_back(n); }
  std::size_t keys_left() const { return keys_.size(); }

 private:
  void add(const Key& key) { keys_.push_back(key); }
  void add(std::string_view text);
  void add(const char* text) { add(std::string_view(text)); }
  void add(const std::string& text) { add(std::string_view(text)); }

  std::deque<Key> keys_;
  Screen screen_;
  std::vector<int> delays_;
  std::vector<int> lasted_;
  std::vector<int> arrivals_;  // pause numbers at which a key arrives
  bool key_waiting_ = false;   // the first queued key has arrived and waits to be read
  std::optional<TerminalSize> size_;
};

}  // namespace base::term

#endif  // BASE_TERM_TEST_SCRIPTED_TERMINAL_H_
