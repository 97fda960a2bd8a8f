#include "base/output_stream.h"

#include "base/fs/fd.h"

// How the stream throws: std::ostream catches what its buffer throws and, when badbit is among
// the stream's exceptions(), throws it on unchanged. So the buffer throws OutputError itself
// (which carries the errno an ios_base::failure would lose), and the stream is set to let badbit
// through.

namespace base {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

void OutputStream::Buffer::write_bytes(const char* s, std::size_t n) {
  if (error_ != 0) throw OutputError{fd_, error_};  // it failed before: nothing more goes out
  if (n == 0) return;
  if (const int error = fs::write_all(fd_, std::string_view(s, n)); error != 0) {
    error_ = error;
    throw OutputError{fd_, error};
  }
}

void OutputStream::Buffer::write_out() {
  write_bytes(pending_.data(), pending_.size());
  pending_.clear();
}

void OutputStream::Buffer::add(const char* s, std::size_t n) {
  if (buffering_ == Buffering::kNone) {
    write_bytes(s, n);
    return;
  }
  if (pending_.size() + n > kBufferSize) {
    write_out();
    if (n >= kBufferSize) {  // too much to keep: in one write
      write_bytes(s, n);
      return;
    }
  }
  pending_.append(s, n);
  if (buffering_ == Buffering::kLine && std::char_traits<char>::find(s, n, '\n') != nullptr)
    write_out();
}

OutputStream::Buffer::int_type OutputStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  add(&ch, 1);
  return c;
}

std::streamsize OutputStream::Buffer::xsputn(const char* s, std::streamsize n) {
  add(s, static_cast<std::size_t>(n));
  return n;
}

int OutputStream::Buffer::sync() {
  write_out();
  return 0;
}

OutputStream::OutputStream(int fd, Buffering buffering)
    : std::ostream(nullptr), buffer_(fd, buffering) {
  rdbuf(&buffer_);
  exceptions(std::ios_base::badbit);
}

OutputStream::~OutputStream() {
  if (buffer_.failed()) return;
  try {
    buffer_.write_out();
  } catch (const OutputError&) {
    // Too late to be reported: the entry writes out everything before it returns.
  }
}

}  // namespace base
