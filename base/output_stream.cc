#include "base/output_stream.h"

#include "base/fd.h"

// How the stream throws: std::ostream catches what its buffer throws and, when badbit is among
// the stream's exceptions(), throws it on unchanged. So the buffer throws OutputError itself
// (which carries the errno an ios_base::failure would lose), and the stream is set to let badbit
// through.

namespace base {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

OutputStream::Buffer::Buffer(int fd, bool unbuffered) : fd_(fd), bytes_(unbuffered ? 0 : kBufferSize, '\0') {
  if (!bytes_.empty()) setp(bytes_.data(), bytes_.data() + bytes_.size());
}

void OutputStream::Buffer::write_bytes(const char* s, std::size_t n) {
  if (error_ != 0) throw OutputError{fd_, error_};  // it failed before: nothing more goes out
  if (n == 0) return;
  if (const int error = write_all(fd_, std::string_view(s, n)); error != 0) {
    error_ = error;
    throw OutputError{fd_, error};
  }
}

void OutputStream::Buffer::write_out() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  if (n == 0) return;
  setp(bytes_.data(), bytes_.data() + bytes_.size());
  write_bytes(bytes_.data(), n);
}

OutputStream::Buffer::int_type OutputStream::Buffer::overflow(int_type c) {
  write_out();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (bytes_.empty()) {
    write_bytes(&ch, 1);
  } else {
    *pptr() = ch;
    pbump(1);
  }
  return c;
}

std::streamsize OutputStream::Buffer::xsputn(const char* s, std::streamsize n) {
  const auto size = static_cast<std::size_t>(n);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::char_traits<char>::copy(pptr(), s, size);
    pbump(static_cast<int>(n));
  } else {
    // Too much for what is left: what the buffer holds goes first, then this in one write.
    write_out();
    write_bytes(s, size);
  }
  return n;
}

int OutputStream::Buffer::sync() {
  write_out();
  return 0;
}

OutputStream::OutputStream(int fd, bool unbuffered) : std::ostream(nullptr), buffer_(fd, unbuffered) {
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
