#include "shell/program_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/term/console.h"
#include "base/term/test/scripted_terminal.h"
#include "base/test/file_errors.h"
#include "base/test/locked_write.h"
#include "base/test/temp_dir.h"

namespace shell {
namespace {

// A new log is a Linux text file: LF alone.
const std::string kBanner = "*******************\n* Quorvel LogFile *\n*******************\n\n\n";
const std::string kGames = "name of filearea: Games (DOS games) [PATH: C:\\FILES\\GAMES]";

// The line logged as the editor and /import log it: under the log's lock, in one transaction.
void append_to_log(const std::string& name, const std::string& text) {
  base::write_locked({name}, [&](base::fs::FileLock& lock, base::fs::Transaction& transaction) {
    prepare_log_lines(lock.file(0), {text}, transaction, base::fs::real_disk());
  });
}

class ProgramLogTest : public testing::Test {
 protected:
  base::TempDir dir_;
  base::term::ScriptedTerminal term_;
  base::term::Console con_{term_};
};

TEST_F(ProgramLogTest, FirstEntryWritesTheBannerAndLaterOnesOnlyTheirLine) {
  append_to_log("tavr.log", kGames);
  EXPECT_EQ(kBanner + kGames + "\n", base::read_file_bytes("tavr.log"));
  append_to_log("tavr.log", "second");
  EXPECT_EQ(kBanner + kGames + "\nsecond\n", base::read_file_bytes("tavr.log"));
}

TEST_F(ProgramLogTest, AddsToAnExistingLogAsItStands) {
  const std::string k255(255, 'n');
  const struct {
    const char* why;
    std::string before, text, after;
  } kCases[] = {
      {"end-of-file mark after the last line", "old\r\n\x1A", "new", "old\r\nnew\r\n"},
      {"no mark", "old\r\n", "new", "old\r\nnew\r\n"},
      // Some editors save without a final line end; the entry must not run on from it.
      {"last line without its end", "old", "new", "old\nnew\n"},
      {"last line without its end before the mark", "old\x1A", "new", "old\nnew\n"},
      {"CR LF line without its end", "older\r\nold", "new", "older\r\nold\r\nnew\r\n"},
      {"empty file: no banner, the file exists", "", "new", "new\n"},
      {"a log kept with LF alone", "old\n", "new", "old\nnew\n"},
      {"255 characters are written whole", "", k255, k255 + "\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::write_file_bytes("tavr.log", c.before);
    append_to_log("tavr.log", c.text);
    EXPECT_EQ(c.after, base::read_file_bytes("tavr.log"));
  }
}

TEST_F(ProgramLogTest, NameIsUsedAsConfigured) {
  ASSERT_EQ(0, ::mkdir("logs", 0755));
  append_to_log("logs/tavr.log", "x");
  EXPECT_EQ(kBanner + "x\n", base::read_file_bytes("logs/tavr.log"));
  EXPECT_EQ("<missing>", base::read_file_bytes("tavr.log"));
}

TEST_F(ProgramLogTest, UnwritableLogEndsByTheFileErrorRule) {
  ASSERT_EQ(0, ::mkdir("adir", 0755));
  const struct {
    const char* name;
    int want;
  } kCases[] = {{"adir", 5},
                {"nodir/tavr.log", 3},
                // A device is never written, nor anything made beside it.
                {"/dev/full", 5}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, base::error_of([&] { append_to_log(c.name, "x"); }));
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/full.tavr-lock"));
}

// Without a LOGFILE line the log is the standard output, which is the screen: banner and entry
// on every call, written through the console at its cursor, so that nothing reaches the terminal
// behind the screen's back.
TEST_F(ProgramLogTest, EmptyNameShowsBannerAndLineOnTheScreen) {
  std::FILE* capture = std::tmpfile();
  ASSERT_NE(nullptr, capture);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_NE(-1, ::dup2(::fileno(capture), STDOUT_FILENO));
  con_.gotoxy(1, 2);
  show_log_line(con_, "one");
  show_log_line(con_, "two");
  ASSERT_NE(-1, ::dup2(saved, STDOUT_FILENO));
  ::close(saved);
  std::string out(4096, '\0');
  out.resize(static_cast<std::size_t>(::pread(::fileno(capture), out.data(), out.size(), 0)));
  std::fclose(capture);
  EXPECT_EQ("", out);
  EXPECT_EQ(
      "\n*******************\n* Quorvel LogFile *\n*******************\n\n\none\n"
      "*******************\n* Quorvel LogFile *\n*******************\n\n\ntwo" +
          std::string(12, '\n'),
      term_.rows());
  EXPECT_EQ(14, term_.screen().cursor_y());
}

}  // namespace
}  // namespace shell
