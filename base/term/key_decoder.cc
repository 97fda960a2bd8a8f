#include "base/term/key_decoder.h"

#include <cctype>
#include <cstdint>
#include <iterator>
#include <optional>

#include "base/cp437.h"

// How this works: the first byte chooses the family. ESC starts an escape sequence: CSI
// ("ESC [" parameters final), SS3 ("ESC O" final, the application cursor mode of xterm) or the
// Linux console's "ESC [ [ A".."E" for F1-F5. A byte from 0x80 starts a UTF-8 character. Every
// other byte is a character of its own. Modifiers (Shift, Ctrl, Alt in "ESC [1;5A") are dropped:
// the program knows only the plain keys.

namespace base::term {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// A CSI longer than this is garbage, not a key still arriving.
constexpr std::size_t kMaxSequence = 32;

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

Decoded key(Key k, std::size_t used) { return {Decoded::Status::kKey, k, used}; }
Decoded unknown(std::size_t used) { return {Decoded::Status::kUnknown, Key{}, used}; }
Decoded need_more() { return {}; }

// Arrow keys, Home and End share their final letters between the CSI and SS3 forms, and so do
// F1-F4 (xterm sends "ESC O P", or "ESC [1;2P" with a modifier).
std::optional<Key> key_of_letter(std::uint8_t final) {
  static constexpr struct {
    char letter;
    Key key;
  } kLetters[] = {
      {'A', Key::kUp},  {'B', Key::kDown}, {'C', Key::kRight}, {'D', Key::kLeft}, {'H', Key::kHome},
      {'F', Key::kEnd}, {'P', Key::kF1},   {'Q', Key::kF2},    {'R', Key::kF3},   {'S', Key::kF4},
  };
  for (const auto& l : kLetters)
    if (static_cast<std::uint8_t>(l.letter) == final) return l.key;
  return std::nullopt;
}

// "ESC [ n ~": the editing keys of the VT220 keypad and the function keys from F1 (rxvt and the
// Linux console send 11-15 for F1-F5; 16 and 22 are gaps kept from the VT220).
std::optional<Key> key_of_tilde(int n) {
  // Five numbers a row, from 0.
  static constexpr std::optional<Key> kByNumber[] = {
      std::nullopt, Key::kHome,     Key::kInsert, Key::kDelete, Key::kEnd,
      Key::kPageUp, Key::kPageDown, Key::kHome,   Key::kEnd,    std::nullopt,
      std::nullopt, Key::kF1,       Key::kF2,     Key::kF3,     Key::kF4,
      Key::kF5,     std::nullopt,   Key::kF6,     Key::kF7,     Key::kF8,
      Key::kF9,     Key::kF10,      std::nullopt, Key::kF11,    Key::kF12,
  };
  if (n < 0 || n >= static_cast<int>(std::size(kByNumber))) return std::nullopt;
  return kByNumber[n];
}

Decoded decode_csi(std::string_view bytes) {
  if (bytes.size() < 3) return need_more();
  if (bytes[2] == '[') {  // Linux console F1-F5: ESC [ [ A .. E
    if (bytes.size() < 4) return need_more();
    const std::uint8_t c = byte_at(bytes, 3);
    if (c >= 'A' && c <= 'E')
      return key(Key::extended(static_cast<std::uint8_t>(Key::kF1.code + (c - 'A'))), 4);
    return unknown(c >= 0x40 && c <= 0x7E ? 4 : 3);
  }
  // Parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E.
  std::size_t i = 2;
  while (i < bytes.size() && i < kMaxSequence && byte_at(bytes, i) >= 0x20 &&
         byte_at(bytes, i) <= 0x3F)
    ++i;
  if (i == kMaxSequence) return unknown(i);
  if (i == bytes.size()) return need_more();
  const std::uint8_t final = byte_at(bytes, i);
  // A control or non-ASCII byte cannot be part of a sequence: skip the broken start only, and
  // let that byte be decoded on its own.
  if (final < 0x40 || final > 0x7E) return unknown(i);
  const std::size_t used = i + 1;

  // Only plain decimal parameters belong to keys; private forms ("ESC [?", "ESC [<") are
  // answers and mouse reports.
  int first = 0;
  bool in_first = true;
  for (std::size_t p = 2; p < i; ++p) {
    const char c = bytes[p];
    if (c == ';') {
      in_first = false;
    } else if (c >= '0' && c <= '9') {
      if (in_first && first < 1000) first = first * 10 + (c - '0');
    } else {
      return unknown(used);
    }
  }
  std::optional<Key> k;
  if (final == '~') {
    k = key_of_tilde(first);
  } else if (final == 'Z') {
    k = Key::extended(0x0F);  // Shift-Tab, as a PC keyboard reports it
  } else {
    k = key_of_letter(final);
  }
  return k ? key(*k, used) : unknown(used);
}

// The numeric keypad in application mode (left on by another program) sends "ESC O" with a
// letter for each key; they are the keys printed on it.
std::optional<std::uint8_t> keypad_character(std::uint8_t final) {
  if (final >= 'p' && final <= 'y') return static_cast<std::uint8_t>('0' + (final - 'p'));
  static constexpr char kLetters[] = "MjklmnoX";
  static constexpr char kCharacters[] = "\r*+,-./=";
  for (std::size_t i = 0; kLetters[i] != '\0'; ++i)
    if (static_cast<std::uint8_t>(kLetters[i]) == final)
      return static_cast<std::uint8_t>(kCharacters[i]);
  return std::nullopt;
}

Decoded decode_ss3(std::string_view bytes) {
  // Some terminals put a modifier between "ESC O" and the letter ("ESC O 5 A").
  std::size_t i = 2;
  while (i < bytes.size() && i < kMaxSequence &&
         (std::isdigit(byte_at(bytes, i)) || bytes[i] == ';'))
    ++i;
  if (i == kMaxSequence) return unknown(i);
  if (i == bytes.size()) return need_more();
  const std::uint8_t final = byte_at(bytes, i);
  if (final < 0x40 || final > 0x7E) return unknown(i);
  if (const std::optional<Key> k = key_of_letter(final)) return key(*k, i + 1);
  if (const std::optional<std::uint8_t> c = keypad_character(final))
    return key(Key::character(*c), i + 1);
  return unknown(i + 1);
}

Decoded decode_escape(std::string_view bytes) {
  if (bytes.size() < 2) return need_more();  // the terminal decides by a silence
  const std::uint8_t next = byte_at(bytes, 1);
  if (next == '[') return decode_csi(bytes);
  if (next == 'O') return decode_ss3(bytes);
  // Anything else after ESC is a key of its own: Escape typed quickly before another key, or
  // input from a pipe, which has no silences. (Alt-x arrives the same way, as Escape and x.)
  return key(Key::kEscape, 1);
}

Decoded decode_utf8(std::string_view bytes) {
  const std::uint8_t lead = byte_at(bytes, 0);
  std::size_t length;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return unknown(1);  // a stray continuation byte or a byte UTF-8 never uses
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == bytes.size()) return need_more();
    const std::uint8_t c = byte_at(bytes, k);
    if ((c & 0xC0) != 0x80) return unknown(k);
    cp = (cp << 6) | (c & 0x3F);
  }
  // Glyphs of the control bytes (♪ is 0x0D, ← 0x1B, ◘ 0x08) would act as Enter, Escape or
  // Backspace, and no input takes bytes below 0x20 as text: they are skipped. A character code
  // page 437 lacks is handed on as such, so that the input can say which one it could not take.
  const std::optional<std::uint8_t> b = cp437_from_unicode(cp);
  if (!b) return key(Key::foreign(cp), length);
  if (*b < 0x20) return unknown(length);
  return key(Key::character(*b), length);
}

}  // namespace

Decoded decode_key(std::string_view bytes) {
  if (bytes.empty()) return need_more();
  const std::uint8_t b = byte_at(bytes, 0);
  if (b == kEsc) return decode_escape(bytes);
  if (b >= 0x80) return decode_utf8(bytes);
  switch (b) {
    case 0x7F:
    case 0x08:
      return key(Key::kBackspace, 1);
    case '\r':
    case '\n':  // input from a pipe ends its lines with LF
      return key(Key::kEnter, 1);
    case 0x00:
      // Ctrl-@ (Ctrl-Space): a PC keyboard reports it as the extended key 3, and a character 0
      // would be taken for the start of an extended key.
      return key(Key::extended(0x03), 1);
    default:
      return key(Key::character(b), 1);
  }
}

}  // namespace base::term
