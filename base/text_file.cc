#include "base/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/disk.h"
#include "base/fd.h"
#include "base/file_error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How this file works: one buffer per file, used for reading or for writing. Reading scans the
// buffer with memchr for the line end and the 0x1A mark, so long lines and large files cost about
// what copying them costs. Every system call that fails ends the program through fail_errno.

namespace base {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kMark = kEndOfFileMark;

}  // namespace

std::string_view line_end_bytes(LineEnd style) {
  return style == LineEnd::kLf ? std::string_view("\n") : std::string_view("\r\n");
}

bool is_crlf_file(const std::string& path) {
  // Non-blocking: a FIFO or device at the name must not hold the run up; it counts as LF.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return fd.valid() && detect_line_end(fd.get()) == LineEnd::kCrLf;
}

LineEnd detect_line_end(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return LineEnd::kLf;
  // Read backwards in pieces (not mapped: a mapping would count the file as the program's
  // memory). The first piece holds the last 128 bytes, where a 0x1A cuts the file; a last line
  // is short in any control file, so it nearly always decides.
  std::vector<char> buf(4096);
  off_t end = st.st_size;
  bool first = true;
  bool after_lf = false;  // an LF was the last line end; the byte in front of it decides
  while (end > 0) {
    const off_t from = end > static_cast<off_t>(buf.size()) ? end - static_cast<off_t>(buf.size()) : 0;
    const ssize_t got = ::pread(fd, buf.data(), static_cast<std::size_t>(end - from), from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // cut short meanwhile: what was seen decides
    auto n = static_cast<std::size_t>(got);
    if (first) {
      first = false;
      const std::size_t tail = std::min<std::size_t>(n, 128);
      if (const void* mark = std::memchr(buf.data() + n - tail, kMark, tail)) {
        n = static_cast<std::size_t>(static_cast<const char*>(mark) - buf.data());
      }
    }
    for (std::size_t i = n; i-- > 0;) {
      const char c = buf[i];
      if (after_lf) return c == '\r' ? LineEnd::kCrLf : LineEnd::kLf;
      if (c == '\r') return LineEnd::kCrLf;
      if (c == '\n') after_lf = true;
    }
    end = from;
    buf.resize(kBufferSize);
  }
  return LineEnd::kLf;
}

LineEnd first_line_end(int fd) {
  std::vector<char> buf(4096);
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return LineEnd::kLf;
    for (const char c : std::string_view(buf.data(), static_cast<std::size_t>(n))) {
      if (c == '\r') return LineEnd::kCrLf;
      if (c == '\n' || c == kMark) return LineEnd::kLf;
    }
    offset += n;
    buf.resize(kBufferSize);
  }
}

AppendPlan plan_append(int fd, const std::string& name, const std::vector<std::string>& lines) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail_errno(errno, name, FileOp::kStat);
  AppendPlan plan;
  plan.from = st.st_size;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // A 0x1A among the last 128 bytes marks the old end: the new text replaces it.
    char tail[128];
    const off_t from = st.st_size > 128 ? st.st_size - 128 : 0;
    const ssize_t n = ::pread(fd, tail, static_cast<std::size_t>(st.st_size - from), from);
    if (n < 0) fail_errno(errno, name, FileOp::kRead);
    if (const void* mark = std::memchr(tail, kMark, static_cast<std::size_t>(n))) {
      plan.from = from + (static_cast<const char*>(mark) - tail);
    }
  }
  const std::string_view end = line_end_bytes(detect_line_end(fd));
  if (plan.from > 0) {
    char last = 0;
    if (::pread(fd, &last, 1, plan.from - 1) != 1) fail_errno(errno, name, FileOp::kRead);
    // An old last line without its line end keeps its lines apart from the new ones.
    if (last != '\r' && last != '\n') plan.data.append(end);
  }
  for (const std::string& line : lines) {
    plan.data += line;
    plan.data.append(end);
  }
  return plan;
}

TextFile::TextFile() : disk_(&real_disk()) {}

TextFile::~TextFile() { drop_fd(); }

void TextFile::drop_fd() {
  if (fd_ >= 0 && !standard_ && !borrowed_) ::close(fd_);
  fd_ = -1;
  standard_ = false;
  borrowed_ = false;
  mode_ = Mode::kClosed;
  len_ = pos_ = 0;
  kept_size_ = -1;
}

void TextFile::require_bound() const {
  if (!bound_) fail_file(102, FileOp::kOpenRead, {}, "a text file used before it was given a name");
}

void TextFile::bind(std::string name) {
  if (is_open()) close();
  name_ = std::move(name);
  bound_ = true;
}

void TextFile::open_read(StyleFrom from) {
  require_bound();
  if (is_open()) close();
  style_ = LineEnd::kLf;
  if (name_.empty()) {
    // Typed lines end at CR, as the keyboard sends them; nothing tells the style of a pipe.
    style_ = LineEnd::kCrLf;
    fd_ = STDIN_FILENO;
    standard_ = true;
  } else {
    fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail_errno(errno, name_, FileOp::kOpenRead);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      const int e = errno;
      drop_fd();
      fail_errno(e, name_, FileOp::kOpenRead);
    }
    if (S_ISDIR(st.st_mode)) {
      drop_fd();
      fail_file(5, FileOp::kOpenRead, name_, "a directory, not a file");
    }
    style_ = from == StyleFrom::kFile ? detect_line_end(fd_) : first_line_end(fd_);
  }
  mode_ = Mode::kRead;
  buf_.resize(kBufferSize);
  pos_ = len_ = 0;
  read_at_ = 0;
  at_mark_ = false;
}

void TextFile::borrow_for_reading(int fd, std::string name, StyleFrom from) {
  if (is_open()) close();
  name_ = std::move(name);
  bound_ = true;
  fd_ = fd;
  borrowed_ = true;
  if (::lseek(fd_, 0, SEEK_SET) < 0) {
    const int e = errno;
    drop_fd();
    fail_errno(e, name_, FileOp::kOpenRead);
  }
  style_ = from == StyleFrom::kFile ? detect_line_end(fd_) : first_line_end(fd_);
  mode_ = Mode::kRead;
  buf_.resize(kBufferSize);
  pos_ = len_ = 0;
  read_at_ = 0;
  at_mark_ = false;
}

void TextFile::borrow_for_writing(int fd, std::string name, LineEnd style) {
  if (is_open()) close();
  name_ = std::move(name);
  bound_ = true;
  fd_ = fd;
  borrowed_ = true;
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) {
    const int e = errno;
    drop_fd();
    fail_errno(e, name_, FileOp::kOpenAppend);
  }
  kept_size_ = end;
  style_ = style;
  ends_mid_line_ = false;
  start_writing();
}

void TextFile::create(LineEnd style) {
  require_bound();
  if (is_open()) close();
  if (name_.empty()) {
    fd_ = STDOUT_FILENO;
    standard_ = true;
  } else {
    fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) fail_errno(errno, name_, FileOp::kCreate);
    kept_size_ = 0;
  }
  style_ = style;
  ends_mid_line_ = false;
  start_writing();
}

void TextFile::open_append() {
  require_bound();
  if (is_open()) close();
  style_ = LineEnd::kLf;
  ends_mid_line_ = false;
  if (name_.empty()) {
    fd_ = STDOUT_FILENO;
    standard_ = true;
  } else {
    fd_ = ::open(name_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) fail_errno(errno, name_, FileOp::kOpenAppend);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      const int e = errno;
      drop_fd();
      fail_errno(e, name_, FileOp::kOpenAppend);
    }
    off_t size = st.st_size;
    if (S_ISREG(st.st_mode) && size > 0) {
      // A 0x1A among the last 128 bytes marks the old end: the new text replaces it.
      char tail[128];
      const off_t from = size > 128 ? size - 128 : 0;
      const ssize_t n = ::pread(fd_, tail, static_cast<std::size_t>(size - from), from);
      if (n < 0) {
        const int e = errno;
        drop_fd();
        fail_errno(e, name_, FileOp::kRead);
      }
      const char* mark = static_cast<const char*>(std::memchr(tail, kMark, static_cast<std::size_t>(n)));
      if (mark != nullptr) {
        size = from + (mark - tail);
        if (::ftruncate(fd_, size) != 0) {
          const int e = errno;
          drop_fd();
          fail_errno(e, name_, FileOp::kTruncate);
        }
      }
      style_ = detect_line_end(fd_);
      if (size > 0) {
        char last = 0;
        if (::pread(fd_, &last, 1, size - 1) == 1) ends_mid_line_ = last != '\r' && last != '\n';
      }
    }
    if (S_ISREG(st.st_mode)) kept_size_ = size;
  }
  start_writing();
}

void TextFile::start_writing() {
  unsynced_ = 0;
  dirty_ = true;
  mode_ = Mode::kWrite;
  buf_.resize(kBufferSize);
  pos_ = len_ = 0;
}

bool TextFile::fill() {
  pos_ = 0;
  len_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno(errno, name_, FileOp::kRead);
    len_ = static_cast<std::size_t>(n);
    read_at_ += n;
    return n > 0;
  }
}

int TextFile::peek() {
  if (pos_ >= len_ && !fill()) return -1;
  return static_cast<unsigned char>(buf_[pos_]);
}

void TextFile::require_mode(Mode mode, FileOp op) const {
  if (mode_ == Mode::kClosed) fail_file(103, op);
  if (mode_ != mode) fail_file(mode == Mode::kRead ? 104 : 105, op);
}

bool TextFile::read_piece(std::string& out, std::size_t max) {
  require_mode(Mode::kRead, FileOp::kRead);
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

std::string_view TextFile::take_plain_lines() {
  require_mode(Mode::kRead, FileOp::kRead);
  if (at_mark_ || peek() < 0) return {};
  const char* start = buf_.data() + pos_;
  std::size_t n = len_ - pos_;
  // Nothing from an end-of-file mark on.
  if (const void* mark = std::memchr(start, kMark, n)) n = static_cast<std::size_t>(static_cast<const char*>(mark) - start);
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

std::size_t find_lone_cr(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes a round, each compared with the byte behind it; the round that holds one is looked
  // at again byte by byte below.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 17 <= n; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr))) != 0) break;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n')) return i;
  }
  return n;
}

std::string TextFile::read_line(std::size_t max) {
  std::string line;
  if (read_piece(line, max)) return line;
  // Pass over the rest of a long line without keeping it.
  std::string rest;
  while (!read_piece(rest, kBufferSize)) rest.clear();
  return line;
}

bool TextFile::eof() {
  require_mode(Mode::kRead, FileOp::kRead);
  if (at_mark_) return true;
  const int c = peek();
  return c < 0 || c == kMark;
}

void TextFile::write(std::string_view text) {
  require_mode(Mode::kWrite, FileOp::kWrite);
  if (text.empty()) return;  // an empty view may point nowhere
  if (len_ + text.size() > buf_.size()) flush();
  if (text.size() >= buf_.size()) {
    // Larger than the buffer: straight through.
    if (const int e = disk_->write(fd_, text); e != 0) fail_write(e, FileOp::kWrite);
    start_writeback(text.size());
    return;
  }
  std::memcpy(buf_.data() + len_, text.data(), text.size());
  len_ += text.size();
}

bool TextFile::copy_from(int from, long long offset, long long length, SystemCopy allowed) {
  require_mode(Mode::kWrite, FileOp::kWrite);
  if (allowed == SystemCopy::kNone) return false;
  flush();
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return false;  // a pipe or terminal: no offsets to copy at
  // In steps, each put on its way to the disk at once, so that the disk writes while the
  // system copies the rest.
  constexpr long long kStep = 8 * 1024 * 1024;
  for (long long done = 0; done < length;) {
    const long long step = std::min(kStep, length - done);
    const int e = disk_->copy(from, offset + done, fd_, at + done, step, allowed);
    if (e == kNoSystemCopy && done == 0) return false;
    if (e != 0) fail_write(e == kNoSystemCopy ? EIO : e, FileOp::kWrite);
    done += step;
    start_writeback(static_cast<std::size_t>(step));
  }
  if (::lseek(fd_, at + static_cast<off_t>(length), SEEK_SET) < 0) fail_write(errno, FileOp::kWrite);
  return true;
}

void TextFile::fail_write(int errno_value, FileOp op) {
  // A full disk must not leave half a line or half a block behind: the file goes back to what
  // it held when it was created, opened for appending or last synced, and then the run ends.
  if (kept_size_ >= 0 && fd_ >= 0) {
    len_ = 0;
    [[maybe_unused]] const int r = ::ftruncate(fd_, static_cast<off_t>(kept_size_));
  }
  fail_errno(errno_value, name_, op);
}

void TextFile::end_line() { write(line_end_bytes(style_)); }

void TextFile::flush() {
  if (mode_ != Mode::kWrite) return;
  if (const int e = disk_->write(fd_, std::string_view(buf_.data(), len_)); e != 0) fail_write(e, FileOp::kFlush);
  start_writeback(len_);
  len_ = 0;
}

void TextFile::start_writeback(std::size_t written) {
  if (written > 0) dirty_ = true;
  // A large file is put on its way to the disk while more of it is written, so that a later
  // sync() finds little left to wait for.
  constexpr std::size_t kWritebackStep = 8 * 1024 * 1024;
  unsynced_ += written;
  if (unsynced_ < kWritebackStep || standard_) return;
  unsynced_ = 0;
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);  // only a hint: a failure shows at sync()
}

void TextFile::start_sync() {
  flush();
  if (mode_ != Mode::kWrite || standard_) return;
  unsynced_ = 0;
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);  // only a hint: a failure shows at sync()
}

void TextFile::sync() {
  flush();
  // A disk that fills up may only say so here (space is given out late on some file systems).
  // Once on disk, a file that nothing was written to since needs no second wait.
  if (mode_ == Mode::kWrite && !standard_ && dirty_) {
    if (const int e = disk_->sync(fd_); e != 0) fail_write(e, FileOp::kSync);
  }
  if (mode_ == Mode::kWrite) dirty_ = false;
  // What is on disk now stays, whatever fails later.
  struct stat st {};
  if (kept_size_ >= 0 && ::fstat(fd_, &st) == 0) kept_size_ = st.st_size;
}

void TextFile::close() {
  if (mode_ == Mode::kClosed) fail_file(103, FileOp::kClose);
  flush();
  const int fd = fd_;
  const bool keep_open = standard_ || borrowed_;
  fd_ = -1;
  standard_ = false;
  borrowed_ = false;
  mode_ = Mode::kClosed;
  len_ = pos_ = 0;
  kept_size_ = -1;
  if (!keep_open && ::close(fd) != 0 && errno != EINTR) fail_errno(errno, name_, FileOp::kClose);
}

namespace {

// Matches `name` against `pattern`, where only "*" (any run of characters) and "?" (one
// character) are special; every other byte, "[" and the backslash included, stands for itself.
// A leading "." of the name is matched only by a "." in the pattern, as the shell does here.
bool matches(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Let the last "*" take one more character and try again from there.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::string read_past_comments(TextFile& file, char comment) {
  constexpr int kMaxLinesPerCall = 51;
  std::string line;
  for (int count = 1;; ++count) {
    line = file.read_line();
    if (line.empty() || line[0] != comment) break;
    if (file.eof() || count >= kMaxLinesPerCall) break;
  }
  return line;
}

bool file_exists(const std::string& file_name) {
  if (file_name.empty() || file_name.find('\0') != std::string::npos) return false;
  const auto slash = file_name.find_last_of('/');
  const std::string last = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  struct stat st {};
  if (last.find_first_of("*?") == std::string::npos)
    return ::stat(file_name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const std::string dir = slash == std::string::npos ? "" : file_name.substr(0, slash + 1);
  const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
  if (d == nullptr) return false;
  while (const dirent* e = ::readdir(d.get())) {
    if (!matches(last, e->d_name)) continue;
    const std::string path = dir + e->d_name;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  }
  return false;
}

}  // namespace base
