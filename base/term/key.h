#ifndef BASE_TERM_KEY_H_
#define BASE_TERM_KEY_H_

#include <cstdint>

namespace base::term {

/// One key press: a code page 437 character, an extended key (no character) with its PC scan
/// code, or a character typed that code page 437 has no form for (its Unicode code point).
/// Control keys are characters: Enter is 13, Escape 27, Backspace 8, Ctrl-C 3.
struct Key {
  enum class Kind : std::uint8_t { kChar, kExtended, kForeign };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;
  char32_t code_point = 0;  ///< kForeign: the character typed

  static constexpr Key character(std::uint8_t c) { return Key{Kind::kChar, c, 0}; }
  static constexpr Key extended(std::uint8_t scan) { return Key{Kind::kExtended, scan, 0}; }
  static constexpr Key foreign(char32_t cp) { return Key{Kind::kForeign, 0, cp}; }
  bool is_char() const { return kind == Kind::kChar; }
  bool is_foreign() const { return kind == Kind::kForeign; }
  friend bool operator==(const Key&, const Key&) = default;

  static const Key kEnter, kEscape, kBackspace, kTab;
  static const Key kUp, kDown, kLeft, kRight, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete;
  static const Key kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12;
};

inline constexpr Key Key::kEnter = Key::character(13);
inline constexpr Key Key::kEscape = Key::character(27);
inline constexpr Key Key::kBackspace = Key::character(8);
inline constexpr Key Key::kTab = Key::character(9);
// PC scan codes of the keys without a character.
inline constexpr Key Key::kUp = Key::extended(0x48);
inline constexpr Key Key::kDown = Key::extended(0x50);
inline constexpr Key Key::kLeft = Key::extended(0x4B);
inline constexpr Key Key::kRight = Key::extended(0x4D);
inline constexpr Key Key::kHome = Key::extended(0x47);
inline constexpr Key Key::kEnd = Key::extended(0x4F);
inline constexpr Key Key::kPageUp = Key::extended(0x49);
inline constexpr Key Key::kPageDown = Key::extended(0x51);
inline constexpr Key Key::kInsert = Key::extended(0x52);
inline constexpr Key Key::kDelete = Key::extended(0x53);
inline constexpr Key Key::kF1 = Key::extended(0x3B);
inline constexpr Key Key::kF2 = Key::extended(0x3C);
inline constexpr Key Key::kF3 = Key::extended(0x3D);
inline constexpr Key Key::kF4 = Key::extended(0x3E);
inline constexpr Key Key::kF5 = Key::extended(0x3F);
inline constexpr Key Key::kF6 = Key::extended(0x40);
inline constexpr Key Key::kF7 = Key::extended(0x41);
inline constexpr Key Key::kF8 = Key::extended(0x42);
inline constexpr Key Key::kF9 = Key::extended(0x43);
inline constexpr Key Key::kF10 = Key::extended(0x44);
inline constexpr Key Key::kF11 = Key::extended(0x85);
inline constexpr Key Key::kF12 = Key::extended(0x86);

}  // namespace base::term

#endif  // BASE_TERM_KEY_H_
