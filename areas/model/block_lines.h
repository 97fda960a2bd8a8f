#ifndef AREAS_MODEL_BLOCK_LINES_H_
#define AREAS_MODEL_BLOCK_LINES_H_

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace areas::model {

/// The lines of a block (without line ends), kept as one text, each line followed by an LF, so
/// that a million blocks of /import cost little more than their bytes (not a string per line).
/// A line holds no LF: the checks refuse control characters before a block is made.
class BlockLines {
 public:
  BlockLines() = default;
  // Implicit, so that a block writer's lines are a block's lines as they are.
  BlockLines(const std::vector<std::string>& lines) { add(lines); }
  BlockLines(std::initializer_list<std::string_view> lines) { add(lines); }

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    Iterator() = default;
    Iterator(std::string_view rest) : rest_(rest) {}
    std::string_view operator*() const { return rest_.substr(0, rest_.find('\n')); }
    Iterator& operator++() {
      rest_.remove_prefix(rest_.find('\n') + 1);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return rest_.size() == other.rest_.size(); }

   private:
    std::string_view rest_;
  };

  Iterator begin() const { return Iterator(text_); }
  Iterator end() const { return Iterator(std::string_view(text_).substr(text_.size())); }
  bool empty() const { return text_.empty(); }
  std::size_t count() const {
    return static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n'));
  }
  /// The bytes of the lines with an LF behind each.
  std::size_t bytes() const { return text_.size(); }
  bool operator==(const BlockLines& other) const = default;

 private:
  template <typename Lines>
  void add(const Lines& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 1;
    text_.reserve(size);
    for (const auto& line : lines) {
      text_ += line;
      text_ += '\n';
    }
  }

  std::string text_;
};

/// A block to insert (its lines without line ends) and where it goes: behind the
/// `occurrence`-th line that opens a division named `division` (areas/ctl/division_match.h; the
/// checks find which one a typed answer means), or at the end for an empty `division`.
struct PlacedBlock {
  std::string division;
  BlockLines lines;
  std::size_t occurrence = 1;
};

}  // namespace areas::model

#endif  // AREAS_MODEL_BLOCK_LINES_H_
