#ifndef BASE_TEST_SCRIPTED_TERMINAL_H_
#define BASE_TEST_SCRIPTED_TERMINAL_H_

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/key.h"
#include "base/screen.h"
#include "base/terminal.h"

namespace base {

/// The terminal of the tests: keys queued in advance, the last screen presented kept for
/// assertions, pauses recorded and never slept. Once the queue is empty read_key returns
/// std::nullopt, so a script that is too short ends the run instead of hanging it.
class ScriptedTerminal : public Terminal {
 public:
  /// Queues keys: each string adds its bytes as character keys, each Key is added as it is.
  template <typename... Parts>
  void type(const Parts&... parts) {
    (add(parts), ...);
  }

  std::optional<Key> read_key() override;
  void present(const Screen& screen) override;
  void delay(int ms) override;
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
  std::size_t keys_left() const { return keys_.size(); }

 private:
  void add(const Key& key) { keys_.push_back(key); }
  void add(std::string_view text);
  void add(const char* text) { add(std::string_view(text)); }
  void add(const std::string& text) { add(std::string_view(text)); }

  std::deque<Key> keys_;
  Screen screen_;
  std::vector<int> delays_;
  std::optional<TerminalSize> size_;
};

}  // namespace base

#endif  // BASE_TEST_SCRIPTED_TERMINAL_H_
