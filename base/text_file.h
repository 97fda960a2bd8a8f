#ifndef BASE_TEXT_FILE_H_
#define BASE_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "base/text.h"

// Text files as the system has always used them: bound to a name, then opened for reading,
// created, or opened for appending; read and written line by line through a buffer.
//
// Reading: a line ends at CR (CR LF and a lone CR); a lone LF is an ordinary character; at most
// `max` characters are kept and the rest of the line is passed over; the byte 0x1A ends the file.
// Writing adds the line end per line and nothing else.
//
// Line-end style: Linux keeps its text files with LF alone, and Maximus for Linux reads a CR before
// the LF as part of the line. The file's last line end decides its style: a file whose last line
// end is a CR (CR LF, or a lone CR) is a CR LF file: it is read with CR as its line end, and lines
// appended to it end with CR LF, as DOS and OS/2 wrote them. Every other file (the last line ended
// by LF alone, no line end at all, an empty file) and every file Tavrin creates unless told
// otherwise uses LF. A 0x1A among the last 128 bytes ends the file for this as it does for
// appending; the line end looked for is the last one before it. Reading and appending decide it
// alike, from the file's tail alone, so that neither has to look at a whole file, and the lines
// appended are read back as the reader splits the rest.
//
// Every failure ends the program by the common file-error rule (base/file_error.h); no method
// returns an error. A write that fails (a full disk) first takes the file back to its size when
// it was created, opened for appending or last synced, so no half-written line stays in it.

namespace base {

/// The byte that ends a text file where it stands (DOS's end-of-file mark).
inline constexpr char kEndOfFileMark = 0x1A;

enum class FileOp : std::uint32_t;  // base/file_error.h
class Disk;                         // base/disk.h

enum class LineEnd { kCrLf, kLf };

/// The bytes that end a line in `style`.
std::string_view line_end_bytes(LineEnd style);

class TextFile {
 public:
  TextFile();
  /// Releases the descriptor; what is still buffered is dropped (files are closed on purpose).
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  /// Binds the file to `name`; closes it first when it is open. The empty name is standard
  /// input (reading) or standard output (writing).
  void bind(std::string name);
  const std::string& name() const { return name_; }

  /// Where open_read takes the line-end style from.
  enum class StyleFrom {
    kFile,           // the file's own style (above)
    kFirstLineEnd,   // its first line end (first_line_end below): for a reader that stops at a
                     // line and checks the file's own style only once it has read what follows
  };
  /// Opens for reading from the start; the file must exist.
  void open_read(StyleFrom from = StyleFrom::kFile);
  /// Reads the open descriptor `fd` (a file opened and locked elsewhere) from its start, as
  /// open_read does, under the name `name`; closing leaves the descriptor open.
  void borrow_for_reading(int fd, std::string name, StyleFrom from = StyleFrom::kFile);
  /// Writes at the end of the open descriptor `fd` (a temporary file made elsewhere) in `style`,
  /// under the name `name`; closing leaves the descriptor open.
  void borrow_for_writing(int fd, std::string name, LineEnd style);
  /// The Disk (base/disk.h) every write, copy and sync goes through; the system's own unless set.
  void use_disk(Disk& disk) { disk_ = &disk; }
  /// Creates the file empty (replacing one of that name) and opens it for writing in `style`.
  void create(LineEnd style = LineEnd::kLf);
  /// Opens an existing file for writing at its end. If its last 128 bytes hold a 0x1A, the file
  /// is first cut at the first such byte. The style is the file's own.
  void open_append();

  /// Reads one line, keeping at most `max` characters and passing over the rest.
  std::string read_line(std::size_t max = kMaxString);
  /// Appends up to `max` characters of the current line to `out`. Returns true when the line is
  /// finished (its end passed over, or the end of the file reached), false when more of it remains.
  /// Lets a caller carry lines of any length in pieces of bounded size.
  bool read_piece(std::string& out, std::size_t max);
  /// At the start of a line: the bytes of the whole lines that the buffer holds from here on, as
  /// long as they read back unchanged when written in the file's own style (each line ended by
  /// CR LF, or by LF in a file kept with LF alone; no 0x1A). Hands them out without a copy and
  /// moves past them; the view lasts until the next read. Empty when the next line is not such a
  /// line or not whole in the buffer: read it with read_piece then. Lets a caller that copies a
  /// file line for line move most of it in large runs.
  std::string_view take_plain_lines();
  /// True when no character is left or the next one is 0x1A.
  bool eof();

  /// The offset in the file of the next byte to be read: what the reads so far have used.
  long long position() const { return read_at_ - static_cast<long long>(len_ - pos_); }

  void write(std::string_view text);
  /// Writes `length` bytes of the descriptor `from`, from its offset `offset`, at the current end
  /// of what is written, copied inside the system (copy_in_system in base/fd.h). False, with
  /// nothing written, when the system cannot copy them: the caller writes them itself then. A
  /// failure while copying (a full disk) ends the run as a failed write does.
  bool copy_from(int from, long long offset, long long length, SystemCopy allowed);
  void end_line();
  void write_line(std::string_view text) {
    write(text);
    end_line();
  }

  /// Writes the buffer out to the system.
  void flush();
  /// Writes the buffer out and puts everything written on its way to the disk, without waiting.
  void start_sync();
  /// Writes the buffer out and waits until the system has it on disk.
  void sync();
  /// Writes the buffer out and closes; closing a file that is not open is error 103.
  void close();

  bool is_open() const { return mode_ != Mode::kClosed; }
  /// The descriptor while the file is open, -1 otherwise: for the system calls this class does
  /// not make (file modes, owners).
  int descriptor() const { return fd_; }
  /// The line end in effect: detected for a file opened for reading or appending.
  LineEnd line_end() const { return style_; }
  /// After open_append: true when the file is not empty and its last byte ends no line (neither
  /// CR nor LF), so that text written now would run on from the old last line.
  bool ends_mid_line() const { return ends_mid_line_; }

 private:
  enum class Mode { kClosed, kRead, kWrite };

  void require_bound() const;
  // Error 103 when the file is not open, 104 or 105 when it is open the other way.
  void require_mode(Mode mode, FileOp op) const;
  bool fill();  // refills the read buffer; false at the physical end
  int peek();   // next byte or -1 at the end (0x1A counts as a byte here)
  void drop_fd();
  // The open descriptor becomes the file being written, with an empty buffer.
  void start_writing();
  [[noreturn]] void fail_write(int errno_value, FileOp op);
  void start_writeback(std::size_t written);

  std::string name_;
  bool bound_ = false;
  Mode mode_ = Mode::kClosed;
  int fd_ = -1;
  bool standard_ = false;  // fd_ is standard input or output: closing leaves it open
  bool borrowed_ = false;  // fd_ belongs to someone else: closing leaves it open
  Disk* disk_;
  LineEnd style_ = LineEnd::kLf;
  bool ends_mid_line_ = false;
  bool at_mark_ = false;   // reading stopped in front of a 0x1A
  std::size_t unsynced_ = 0;  // bytes written since writeback was last started
  bool dirty_ = false;        // written to (or made) since it was last put on disk
  long long kept_size_ = -1;  // the size a failed write takes a named file back to; -1: none
  std::vector<char> buf_;
  long long read_at_ = 0;  // bytes read from the descriptor since it was opened
  std::size_t pos_ = 0;    // read position in buf_
  std::size_t len_ = 0;    // bytes in buf_ (read) or buffered (write)
};

/// The offset of the first CR in `bytes` that no LF follows within them (a CR at their very end
/// counts), or bytes.size() when there is none: where a CR LF file stops reading back unchanged.
std::size_t find_lone_cr(std::string_view bytes);

/// Reads lines until one does not begin with `comment`, the end of the file is reached, or 51
/// lines have been read in this call; returns the last line read. A long run of comment lines is
/// thus handed back in pieces, every 51st line as it is.
std::string read_past_comments(TextFile& file, char comment);

/// True when `file_name` names an ordinary file (a regular file; a symbolic link counts by what
/// it points to). "*" and "?" in the last part are patterns, which do not match a leading ".".
/// The empty name, a missing directory and an invalid name give false. Never fails.
bool file_exists(const std::string& file_name);

/// The line-end style of the open descriptor `fd` (see above): it reads the file's tail, back to
/// its last line end, and no further.
LineEnd detect_line_end(int fd);

/// True when the regular file `path` is a CR LF file by its own style (above); false for any
/// other file, and for one that is missing or cannot be read. Never fails.
bool is_crlf_file(const std::string& path);

/// Where lines appended to the open text file `fd` go, and their bytes: a 0x1A among its last 128
/// bytes is cut with everything behind it (the new lines follow the old text directly), a last
/// line without its line end gets one, and every line ends in the file's own style.
struct AppendPlan {
  long long from = 0;
  std::string data;
};
/// Ends the run by the file-error rule (`name` names the file) when the file cannot be read.
AppendPlan plan_append(int fd, const std::string& name, const std::vector<std::string>& lines);

/// The style of the first line end of the open descriptor `fd`: CR LF when the first CR or LF
/// before any 0x1A is a CR, LF otherwise. Reads from the start up to that byte.
LineEnd first_line_end(int fd);

}  // namespace base

#endif  // BASE_TEXT_FILE_H_
