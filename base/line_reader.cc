#include "base/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/fs/file_error.h"
#include "base/fs/site.h"

// How reading works: one buffer, scanned with memchr for the line end and the 0x1A mark, so long
// lines and large files cost about what copying them costs.

namespace base {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kMark = kEndOfFileMark;

}  // namespace

LineReader::LineReader(std::string name, int fd, bool owned, LineEnd style)
    : name_(std::move(name)), fd_(fd), owned_(owned), style_(style), buf_(kBufferSize) {}

LineReader::LineReader(LineReader&& other) noexcept { *this = std::move(other); }

LineReader& LineReader::operator=(LineReader&& other) noexcept {
  if (this == &other) return *this;
  if (owned_ && fd_ >= 0) ::close(fd_);
  name_ = std::move(other.name_);
  fd_ = other.fd_;
  owned_ = other.owned_;
  style_ = other.style_;
  at_mark_ = other.at_mark_;
  buf_ = std::move(other.buf_);
  read_at_ = other.read_at_;
  pos_ = other.pos_;
  len_ = other.len_;
  other.fd_ = -1;
  other.owned_ = false;
  return *this;
}

LineReader::~LineReader() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

LineReader LineReader::open(std::string name, StyleFrom from) {
  // Typed lines end at CR, as the keyboard sends them; nothing tells the style of a pipe.
  if (name.empty()) return LineReader(std::move(name), STDIN_FILENO, false, LineEnd::kCrLf);
  // The configuration and the control files: read under the rule the writes follow.
  fs::FileToRead file = fs::open_to_read(name, fs::kMaxControlFileSize);
  if (file.failure) throw std::move(*file.failure);
  const LineEnd style =
      from == StyleFrom::kFile ? detect_line_end(file.fd.get()) : first_line_end(file.fd.get());
  return LineReader(std::move(name), file.fd.release(), true, style);
}

LineReader LineReader::borrow(int fd, std::string name, StyleFrom from) {
  if (::lseek(fd, 0, SEEK_SET) < 0) fs::fail_errno(errno, name, fs::FileOp::kOpenRead);
  const LineEnd style = from == StyleFrom::kFile ? detect_line_end(fd) : first_line_end(fd);
  return LineReader(std::move(name), fd, false, style);
}

void LineReader::require_open() const {
  if (fd_ < 0) fs::fail_file(103, fs::FileOp::kRead, name_, "read after it was closed");
}

void LineReader::close() {
  require_open();
  if (owned_ && ::close(fd_) != 0 && errno != EINTR) {
    fd_ = -1;
    fs::fail_errno(errno, name_, fs::FileOp::kClose);
  }
  fd_ = -1;
}

bool LineReader::fill() {
  pos_ = 0;
  len_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fs::fail_errno(errno, name_, fs::FileOp::kRead);
    len_ = static_cast<std::size_t>(n);
    read_at_ += n;
    return n > 0;
  }
}

int LineReader::peek() {
  if (pos_ >= len_ && !fill()) return -1;
  return static_cast<unsigned char>(buf_[pos_]);
}

bool LineReader::read_piece(std::string& out, std::size_t max) {
  require_open();
  if (at_mark_) return true;
  const char end = style_ == LineEnd::kLf ? '\n' : '\r';
  std::size_t taken = 0;
  for (;;) {
    if (peek() < 0) return true;
    const char* start = buf_.data() + pos_;
    const std::size_t room = max - taken;
    // Look no further than the piece can hold, and one byte more to see a line end right behind
    // it: small pieces of a long line then cost no more than large ones.
    const std::size_t avail = len_ - pos_;
    const std::size_t look = room < avail ? room + 1 : avail;
    const char* stop = static_cast<const char*>(std::memchr(start, end, look));
    std::size_t span = stop ? static_cast<std::size_t>(stop - start) : look;
    const char* mark = static_cast<const char*>(std::memchr(start, kMark, span));
    if (mark != nullptr) span = static_cast<std::size_t>(mark - start);
    if (span > room) {
      out.append(start, room);
      pos_ += room;
      return false;
    }
    out.append(start, span);
    pos_ += span;
    taken += span;
    if (mark != nullptr) {
      at_mark_ = true;
      return true;
    }
    if (stop != nullptr) {
      ++pos_;  // the line end itself
      if (end == '\r' && peek() == '\n') ++pos_;
      return true;
    }
  }
}

std::string_view LineReader::take_plain_lines() {
  require_open();
  if (at_mark_ || peek() < 0) return {};
  const char* start = buf_.data() + pos_;
  std::size_t n = len_ - pos_;
  // Nothing from an end-of-file mark on.
  if (const void* mark = std::memchr(start, kMark, n))
    n = static_cast<std::size_t>(static_cast<const char*>(mark) - start);
  // Up to the first CR that a LF does not follow (a lone CR, or one whose LF is not read yet):
  // that line needs its line end made whole.
  if (style_ == LineEnd::kCrLf) n = find_lone_cr(std::string_view(start, n));
  // Whole lines only: up to the last LF (in a CR LF file every LF kept here follows a CR or is an
  // ordinary character of a line, so look for the last CR LF).
  std::size_t end = n;
  for (;;) {
    const void* lf = end ? ::memrchr(start, '\n', end) : nullptr;
    if (lf == nullptr) return {};
    const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
    if (style_ == LineEnd::kLf || (at > 0 && start[at - 1] == '\r')) {
      end = at + 1;
      break;
    }
    end = at;
  }
  pos_ += end;
  return std::string_view(start, end);
}

std::string LineReader::read_line(std::size_t max) {
  std::string line;
  if (read_piece(line, max)) return line;
  // Pass over the rest of a long line without keeping it.
  std::string rest;
  while (!read_piece(rest, kBufferSize)) rest.clear();
  return line;
}

bool LineReader::eof() {
  require_open();
  if (at_mark_) return true;
  const int c = peek();
  return c < 0 || c == kMark;
}

std::string read_past_comments(LineReader& file, char comment) {
  std::string line;
  for (int count = 1;; ++count) {
    line = file.read_line();
    if (line.empty() || line[0] != comment) break;
    if (file.eof() || count >= kCommentRun) break;
  }
  return line;
}

}  // namespace base
