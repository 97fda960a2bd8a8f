#ifndef BASE_LINE_WRITER_H_
#define BASE_LINE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs/fd.h"
#include "base/line_end.h"

namespace base::fs {
class Disk;
enum class FileOp : std::uint32_t;  // base/fs/file_error.h
}  // namespace base::fs

namespace base {

/// A text file written line by line through a buffer: each line gets the line end of the file's
/// style and nothing else is added. Writes, copies and syncs go through a Disk
/// (base/fs/disk.h). Failures end the run by the file-error rule (base/fs/file_error.h); a write
/// that fails (a full disk) first takes a file this writer created back to what it held when it was
/// created or last synced, so no half-written line stays in it. Writing after close is error 103.
class LineWriter {
 public:
  /// Creates the file `name` empty (replacing one of that name); "" is standard output.
  static LineWriter create(std::string name, LineEnd style = LineEnd::kLf);
  /// Writes at the end of the open descriptor `fd` (a temporary file made elsewhere), under the
  /// name `name` (the one the sysop knows, for messages); closing leaves the descriptor open.
  static LineWriter borrow(int fd, std::string name, LineEnd style, fs::Disk& disk);

  LineWriter(LineWriter&& other) noexcept;
  LineWriter& operator=(LineWriter&& other) noexcept;
  /// Releases the descriptor; what is still buffered is dropped (files are closed on purpose).
  ~LineWriter();

  void write(std::string_view text);
  void end_line();
  void write_line(std::string_view text) {
    write(text);
    end_line();
  }
  /// Writes `length` bytes of the descriptor `from`, from its offset `offset`, at the current end
  /// of what is written, copied inside the system (copy_in_system in base/fs/fd.h). False, with
  /// nothing written, when the system cannot copy them: the caller writes them itself then. A
  /// failure while copying (a full disk) ends the run as a failed write does.
  [[nodiscard]] bool copy_from(int from, long long offset, long long length,
                               fs::SystemCopy allowed);

  /// Writes the buffer out to the system.
  void flush();
  /// Writes the buffer out and puts everything written on its way to the disk, without waiting.
  void start_sync();
  /// Writes the buffer out and waits until the system has it on disk.
  void sync();
  /// Writes the buffer out and closes.
  void close();

  LineEnd line_end() const { return style_; }
  int descriptor() const { return fd_; }
  const std::string& name() const { return name_; }

 private:
  LineWriter(std::string name, int fd, bool owned, LineEnd style, fs::Disk& disk,
             long long kept_size);
  void require_open() const;
  [[noreturn]] void fail_write(int errno_value, fs::FileOp op);
  void start_writeback(std::size_t written);

  std::string name_;
  int fd_ = -1;
  bool owned_ = false;     // closed with the writer
  bool standard_ = false;  // standard output: nothing to sync
  LineEnd style_ = LineEnd::kLf;
  fs::Disk* disk_ = nullptr;
  std::size_t unsynced_ = 0;  // bytes written since writeback was last started
  bool dirty_ = true;         // written to (or made) since it was last put on disk
  long long kept_size_ = -1;  // the size a failed write takes the file back to; -1: none
  std::vector<char> buf_;
  std::size_t len_ = 0;  // bytes buffered
};

/// Where lines appended to the open text file `fd` go, and their bytes: a 0x1A among its last 128
/// bytes is cut with everything behind it (the new lines follow the old text directly), a last
/// line without its line end gets one, and every line ends in the file's own style.
struct AppendPlan {
  long long from = 0;
  std::string data;  ///< starts with the line end the old last line lacks, if any
  LineEnd style = LineEnd::kLf;
  void add_line(std::string_view line) {
    data.append(line);
    data.append(line_end_bytes(style));
  }
  /// Room for `lines` more lines of `bytes` bytes in all, so that a large append is built in
  /// one piece of memory, not in ever larger copies.
  void reserve(std::size_t lines, std::size_t bytes) {
    data.reserve(data.size() + bytes + lines * line_end_bytes(style).size());
  }
};
/// Ends the run by the file-error rule (`name` names the file) when the file cannot be read.
AppendPlan plan_append(int fd, const std::string& name);
AppendPlan plan_append(int fd, const std::string& name, const std::vector<std::string>& lines);

}  // namespace base

#endif  // BASE_LINE_WRITER_H_
