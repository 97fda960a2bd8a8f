#ifndef BASE_LINE_READER_H_
#define BASE_LINE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/line_end.h"
#include "base/text.h"

namespace base {

/// A text file read line by line through a buffer, as the system has always read them: a line
/// ends at the file's line end (base/line_end.h: CR, with the LF behind it, in a CR LF file; LF
/// in an LF file); at most `max` characters of a line are kept and the rest is passed over; the
/// byte 0x1A ends the file where it stands. Failures end the run by the file-error rule
/// (base/fs/file_error.h); reading a closed file is error 103.
class LineReader {
 public:
  /// Where the line-end style is taken from.
  enum class StyleFrom {
    kFile,          // the file's own style (base/line_end.h)
    kFirstLineEnd,  // its first line end: for a reader that stops at a line and checks the
                    // file's own style only once it has read what follows
  };

  /// Opens the file `name` from its start, as open_to_read (base/fs/site.h) does with the limit of
  /// a control file; "" is standard input (its lines end at CR, as typed).
  static LineReader open(std::string name, StyleFrom from = StyleFrom::kFile);
  /// Reads the open descriptor `fd` (a file opened and locked elsewhere) from its start, under
  /// the name `name`; closing leaves the descriptor open.
  static LineReader borrow(int fd, std::string name, StyleFrom from = StyleFrom::kFile);

  LineReader(LineReader&& other) noexcept;
  LineReader& operator=(LineReader&& other) noexcept;
  ~LineReader();

  /// Reads one line, keeping at most `max` characters and passing over the rest.
  std::string read_line(std::size_t max = kMaxString);
  /// Appends up to `max` characters of the current line to `out`. Returns true when the line is
  /// finished (its end passed over, or the end of the file reached), false when more of it
  /// remains. Lets a caller carry lines of any length in pieces of bounded size.
  bool read_piece(std::string& out, std::size_t max);
  /// At the start of a line: the bytes of the whole lines that the buffer holds from here on, as
  /// long as they read back unchanged when written in the file's own style (each line ended by
  /// CR LF, or by LF in a file kept with LF alone; no 0x1A). Hands them out without a copy and
  /// moves past them; the view lasts until the next read. Empty when the next line is not such a
  /// line or not whole in the buffer: read it with read_piece then.
  std::string_view take_plain_lines();
  /// True when no character is left or the next one is 0x1A.
  bool eof();
  /// Closes the file; reading afterwards is error 103.
  void close();

  /// The offset in the file of the next byte to be read: what the reads so far have used.
  long long position() const { return read_at_ - static_cast<long long>(len_ - pos_); }
  LineEnd line_end() const { return style_; }
  /// The descriptor while the file is open, -1 afterwards.
  int descriptor() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  LineReader(std::string name, int fd, bool owned, LineEnd style);
  void require_open() const;
  bool fill();  // refills the buffer; false at the physical end
  int peek();   // next byte or -1 at the end (0x1A counts as a byte here)

  std::string name_;
  int fd_ = -1;
  bool owned_ = false;  // closed with the reader (not standard input, not borrowed)
  LineEnd style_ = LineEnd::kLf;
  bool at_mark_ = false;  // reading stopped in front of a 0x1A
  std::vector<char> buf_;
  long long read_at_ = 0;  // bytes read from the descriptor since it was opened
  std::size_t pos_ = 0;    // read position in buf_
  std::size_t len_ = 0;    // bytes in buf_
};

/// Reads lines until one does not begin with `comment`, the end of the file is reached, or
/// kCommentRun lines have been read in this call; returns the last line read. A long run of
/// comment lines is thus handed back in pieces, every 51st line as it is (the readers of the
/// configuration and of control files always read so).
inline constexpr int kCommentRun = 51;
std::string read_past_comments(LineReader& file, char comment);

}  // namespace base

#endif  // BASE_LINE_READER_H_
