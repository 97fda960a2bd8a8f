#include "base/line_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/fs/fd.h"
#include "base/fs/site.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace base {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kMark = kEndOfFileMark;

}  // namespace

std::string_view line_end_bytes(LineEnd style) {
  return style == LineEnd::kLf ? std::string_view("\n") : std::string_view("\r\n");
}

bool is_crlf_file(const std::string& path) {
  // Opened as every file of the BBS is read: anything but a regular file, or a link another user
  // planted, counts as LF and is not even looked at.
  const fs::FileToRead file = fs::open_to_read(path, fs::kMaxControlFileSize);
  return !file.failure && detect_line_end(file.fd.get()) == LineEnd::kCrLf;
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
    const off_t from =
        end > static_cast<off_t>(buf.size()) ? end - static_cast<off_t>(buf.size()) : 0;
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
    if (_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr))) !=
        0)
      break;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n')) return i;
  }
  return n;
}

}  // namespace base
