#include "base/line_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"

namespace base {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

LineWriter::LineWriter(std::string name, int fd, bool owned, LineEnd style, fs::Disk& disk,
                       long long kept_size)
    : name_(std::move(name)),
      fd_(fd),
      owned_(owned),
      style_(style),
      disk_(&disk),
      kept_size_(kept_size),
      buf_(kBufferSize) {}

LineWriter::LineWriter(LineWriter&& other) noexcept { *this = std::move(other); }

LineWriter& LineWriter::operator=(LineWriter&& other) noexcept {
  if (this == &other) return *this;
  if (owned_ && fd_ >= 0) ::close(fd_);
  name_ = std::move(other.name_);
  fd_ = other.fd_;
  owned_ = other.owned_;
  standard_ = other.standard_;
  style_ = other.style_;
  disk_ = other.disk_;
  unsynced_ = other.unsynced_;
  dirty_ = other.dirty_;
  kept_size_ = other.kept_size_;
  buf_ = std::move(other.buf_);
  len_ = other.len_;
  other.fd_ = -1;
  other.owned_ = false;
  return *this;
}

LineWriter::~LineWriter() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

LineWriter LineWriter::create(std::string name, LineEnd style) {
  if (name.empty()) {
    LineWriter out(std::move(name), STDOUT_FILENO, false, style, fs::real_disk(), -1);
    out.standard_ = true;
    return out;
  }
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fs::fail_errno(errno, name, fs::FileOp::kCreate);
  return LineWriter(std::move(name), fd, true, style, fs::real_disk(), 0);
}

LineWriter LineWriter::borrow(int fd, std::string name, LineEnd style, fs::Disk& disk) {
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) fs::fail_errno(errno, name, fs::FileOp::kOpenAppend);
  return LineWriter(std::move(name), fd, false, style, disk, end);
}

void LineWriter::require_open() const {
  if (fd_ < 0) fs::fail_file(103, fs::FileOp::kWrite, name_, "written after it was closed");
}

void LineWriter::write(std::string_view text) {
  require_open();
  if (text.empty()) return;  // an empty view may point nowhere
  if (len_ + text.size() > buf_.size()) flush();
  if (text.size() >= buf_.size()) {
    // Larger than the buffer: straight through.
    if (const int e = disk_->write(fd_, text); e != 0) fail_write(e, fs::FileOp::kWrite);
    start_writeback(text.size());
    return;
  }
  std::memcpy(buf_.data() + len_, text.data(), text.size());
  len_ += text.size();
}

void LineWriter::end_line() { write(line_end_bytes(style_)); }

bool LineWriter::copy_from(int from, long long offset, long long length, fs::SystemCopy allowed) {
  require_open();
  if (allowed == fs::SystemCopy::kNone) return false;
  flush();
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return false;  // a pipe or terminal: no offsets to copy at
  // In steps, each put on its way to the disk at once, so that the disk writes while the
  // system copies the rest.
  constexpr long long kStep = 8 * 1024 * 1024;
  for (long long done = 0; done < length;) {
    const long long step = std::min(kStep, length - done);
    const fs::CopyResult r = disk_->copy(from, offset + done, fd_, at + done, step, allowed);
    if (r.not_in_system && done == 0) return false;
    if (!r.ok()) fail_write(r.not_in_system ? EIO : r.error, fs::FileOp::kWrite);
    done += step;
    start_writeback(static_cast<std::size_t>(step));
  }
  if (::lseek(fd_, at + static_cast<off_t>(length), SEEK_SET) < 0)
    fail_write(errno, fs::FileOp::kWrite);
  return true;
}

void LineWriter::fail_write(int errno_value, fs::FileOp op) {
  // A full disk must not leave half a line or half a block behind: the file goes back to what
  // it held when it was created or last synced, and then the run ends.
  if (kept_size_ >= 0 && fd_ >= 0) {
    len_ = 0;
    [[maybe_unused]] const int r = ::ftruncate(fd_, static_cast<off_t>(kept_size_));
  }
  fs::fail_errno(errno_value, name_, op);
}

void LineWriter::flush() {
  if (fd_ < 0 || len_ == 0) return;
  if (const int e = disk_->write(fd_, std::string_view(buf_.data(), len_)); e != 0)
    fail_write(e, fs::FileOp::kFlush);
  start_writeback(len_);
  len_ = 0;
}

void LineWriter::start_writeback(std::size_t written) {
  if (written > 0) dirty_ = true;
  // A large file is put on its way to the disk while more of it is written, so that a later
  // sync() finds little left to wait for.
  constexpr std::size_t kWritebackStep = 8 * 1024 * 1024;
  unsynced_ += written;
  if (unsynced_ < kWritebackStep || standard_) return;
  unsynced_ = 0;
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);  // only a hint: a failure shows at sync()
}

void LineWriter::start_sync() {
  flush();
  if (fd_ < 0 || standard_) return;
  unsynced_ = 0;
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);  // only a hint: a failure shows at sync()
}

void LineWriter::sync() {
  require_open();
  flush();
  // A disk that fills up may only say so here (space is given out late on some file systems).
  // Once on disk, a file that nothing was written to since needs no second wait.
  if (!standard_ && dirty_) {
    if (const int e = disk_->sync(fd_); e != 0) fail_write(e, fs::FileOp::kSync);
  }
  dirty_ = false;
  // What is on disk now stays, whatever fails later.
  struct stat st {};
  if (kept_size_ >= 0 && ::fstat(fd_, &st) == 0) kept_size_ = st.st_size;
}

void LineWriter::close() {
  if (fd_ < 0) fs::fail_file(103, fs::FileOp::kClose, name_, "closed twice");
  flush();
  const int fd = fd_;
  fd_ = -1;
  if (owned_ && ::close(fd) != 0 && errno != EINTR)
    fs::fail_errno(errno, name_, fs::FileOp::kClose);
}
AppendPlan plan_append(int fd, const std::string& name, const std::vector<std::string>& lines) {
  AppendPlan plan = plan_append(fd, name);
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  plan.reserve(lines.size(), bytes);
  for (const std::string& line : lines) plan.add_line(line);
  return plan;
}

AppendPlan plan_append(int fd, const std::string& name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) fs::fail_errno(errno, name, fs::FileOp::kStat);
  AppendPlan plan;
  plan.from = st.st_size;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // A 0x1A among the last 128 bytes marks the old end: the new text replaces it.
    char tail[128];
    const off_t from = st.st_size > 128 ? st.st_size - 128 : 0;
    const ssize_t n = ::pread(fd, tail, static_cast<std::size_t>(st.st_size - from), from);
    if (n < 0) fs::fail_errno(errno, name, fs::FileOp::kRead);
    if (const void* mark = std::memchr(tail, kEndOfFileMark, static_cast<std::size_t>(n))) {
      plan.from = from + (static_cast<const char*>(mark) - tail);
    }
  }
  plan.style = detect_line_end(fd);
  const std::string_view end = line_end_bytes(plan.style);
  if (plan.from > 0) {
    char last = 0;
    if (::pread(fd, &last, 1, plan.from - 1) != 1) fs::fail_errno(errno, name, fs::FileOp::kRead);
    // An old last line without its line end keeps its lines apart from the new ones.
    if (last != '\r' && last != '\n') plan.data.append(end);
  }
  return plan;
}

}  // namespace base
