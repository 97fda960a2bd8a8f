#ifndef BASE_OUTPUT_STREAM_H_
#define BASE_OUTPUT_STREAM_H_

#include <exception>
#include <ostream>
#include <streambuf>
#include <string>

// The standard output and standard error of the plain-text modes. A write that fails (a full
// disk, a closed pipe, a file-size limit) must not pass unnoticed: the first failure throws
// OutputError through the stream, up to the entry of the mode, which says so and ends with an
// exit code of its own. The process ignores SIGPIPE there, so a closed pipe is the error EPIPE.

namespace base {

/// A failed write to an output on its way to the entry: the descriptor and the errno.
struct OutputError : std::exception {
  OutputError(int f, int e) : fd(f), error(e) {}
  const char* what() const noexcept override { return "output could not be written"; }
  int fd = -1;
  int error = 0;
};

/// How much an OutputStream keeps before it writes: a buffer's worth (a file or a pipe), up to
/// each line end (a terminal, where lines should show as they come), or nothing (standard error).
enum class Buffering { kFull, kLine, kNone };

/// An output stream over the descriptor `fd`, buffered as `buffering` says. A write that fails
/// throws OutputError; the stream is bad from then on, and any further write throws
/// std::ios_base::failure. The destructor writes out what is left and never throws.
class OutputStream : public std::ostream {
 public:
  OutputStream(int fd, Buffering buffering);
  ~OutputStream() override;
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

 private:
  // Keeps its bytes itself, without a put area, so that every character passes through it and
  // a line end is seen.
  class Buffer : public std::streambuf {
   public:
    Buffer(int fd, Buffering buffering) : fd_(fd), buffering_(buffering) {}
    /// Writes out what the buffer holds; throws OutputError when it cannot.
    void write_out();
    bool failed() const { return error_ != 0; }

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    void add(const char* s, std::size_t n);
    void write_bytes(const char* s, std::size_t n);
    int fd_;
    Buffering buffering_;
    int error_ = 0;  // errno of the write that failed; 0 while none has
    std::string pending_;
  };
  Buffer buffer_;
};

}  // namespace base

#endif  // BASE_OUTPUT_STREAM_H_
