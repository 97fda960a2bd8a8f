#include "base/output_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "base/fs/fd.h"

namespace base {
namespace {

// The error that writing `text` (then flushing) to `fd` throws; 0 when none.
int error_writing(int fd, Buffering buffering, const std::string& text) {
  try {
    OutputStream out(fd, buffering);
    out << text << std::flush;
  } catch (const OutputError& e) {
    EXPECT_EQ(fd, e.fd);
    return e.error;
  }
  return 0;
}

TEST(OutputStream, AFullDiskAndAClosedPipeThrowTheirError) {
  const fs::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.valid());
  EXPECT_EQ(ENOSPC, error_writing(full.get(), Buffering::kFull, "row\n"));
  EXPECT_EQ(ENOSPC, error_writing(full.get(), Buffering::kNone, "note\n"));

  // As the plain-text modes run: SIGPIPE ignored, so the write fails with EPIPE instead.
  const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  ::close(fds[0]);
  EXPECT_EQ(EPIPE, error_writing(fds[1], Buffering::kFull, std::string(200000, 'x')));
  ::close(fds[1]);
  std::signal(SIGPIPE, old_handler);
}

// The stream is bad after the first failure, so that the run that holds it can never go on as if
// it had been written.
TEST(OutputStream, IsBadAfterTheFirstFailure) {
  const fs::UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  OutputStream out(full.get(), Buffering::kNone);
  EXPECT_THROW(out << "first", OutputError);
  EXPECT_TRUE(out.bad());
}

TEST(OutputStream, WritesEverythingInOrder) {
  char name[] = "/tmp/tavrin-output-XXXXXX";
  const fs::UniqueFd fd(::mkstemp(name));
  ASSERT_TRUE(fd.valid());
  ASSERT_EQ(0, ::unlink(name));
  const std::string big(100000, 'b');  // more than the buffer holds: written past it
  {
    OutputStream out(fd.get(), Buffering::kFull);
    out << "head " << 42 << '\n' << big << "tail";
  }  // the rest goes out when the stream goes
  std::string got(200000, '\0');
  const ssize_t n = ::pread(fd.get(), got.data(), got.size(), 0);
  ASSERT_GE(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ("head 42\n" + big + "tail", got);
}

// On a terminal every line shows as soon as it is complete; the rest of a line waits.
TEST(OutputStream, ByLineWritesEachCompleteLine) {
  int fds[2];
  ASSERT_EQ(0, ::pipe(fds));
  const fs::UniqueFd read_end(fds[0]), write_end(fds[1]);
  ASSERT_EQ(0, ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK));
  const auto waiting = [&] {
    char buf[64];
    const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  };
  OutputStream out(write_end.get(), Buffering::kLine);
  out << "ctl:1: a problem\n"
      << "1 control";
  EXPECT_EQ("ctl:1: a problem\n", waiting());
  out << " file checked." << '\n';
  EXPECT_EQ("1 control file checked.\n", waiting());
}

}  // namespace
}  // namespace base
