#ifndef BASE_TERM_KEY_DECODER_H_
#define BASE_TERM_KEY_DECODER_H_

#include <cstddef>
#include <string_view>

#include "base/term/key.h"

// Turns the bytes a UTF-8, xterm-like terminal (or the Linux console, or a pipe) sends into
// keys. Pure: it never waits and keeps no state; the caller keeps the bytes not yet used and
// decides by time what an incomplete sequence means (a lone ESC followed by silence is Escape).

namespace base::term {

/// The result of looking at the start of the input.
struct Decoded {
  enum class Status {
    kKey,       ///< `key` was read from the first `used` bytes.
    kNeedMore,  ///< the bytes are the start of a key; nothing is used.
    kUnknown,   ///< the first `used` bytes are no key of ours and are to be skipped whole.
  };
  Status status = Status::kNeedMore;
  Key key{};
  std::size_t used = 0;
};

/// Decodes the first key of `bytes`. Characters come as their code page 437 byte (a UTF-8
/// character without such a byte as a foreign key; the glyphs of the control bytes are unknown);
/// 0x7F and 0x08 are Backspace; CR and LF are Enter; cursor,
/// editing and function keys come as extended keys with their PC scan code.
Decoded decode_key(std::string_view bytes);

}  // namespace base::term

#endif  // BASE_TERM_KEY_DECODER_H_
