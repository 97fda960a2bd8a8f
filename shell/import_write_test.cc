// /import into several control files: one transaction over all of them and the log, each rebuilt
// file with a backup of its own; all the rows land or none.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/test/accounts.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "shell/command_line.h"
#include "shell/plain_run.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

const std::string kGames = lf({"FileDivisionBegin games Demo . Games", "FileDivisionEnd"});
const std::string kUtils = lf({"FileDivisionBegin utils Demo . Utilities", "FileDivisionEnd"});
const std::string kBackupTail =
    lf({"", std::string("%backup-file created by Tavrin ") + base::kVersion});

PlainResult plain(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = run_plain(parse_command_line(args), out, err);
  return {code, out.str(), err.str()};
}

class ImportWriteTest : public testing::Test {
 protected:
  // FD-SUPPORT YES with two control files: FILEAREA.CTL and `other`.
  void configure(const std::string& other) {
    write_config({"CHECK_FCTL NO", "FD-SUPPORT YES", "OUTPUT_FILE 2 " + other});
  }
  base::TempDir dir_;
};

TEST_F(ImportWriteTest, EachRebuiltFileKeepsItsOwnBackup) {
  configure("OTHER.CTL");
  base::write_file_bytes("FILEAREA.CTL", kGames);
  base::write_file_bytes("OTHER.CTL", kUtils);
  base::write_file_bytes("rows.csv",
                         "name,desc,download,division,file\n"
                         "dos,DOS,/g/dos/,games,\nzip,Zip,/u/zip/,utils,OTHER.CTL\n");
  const PlainResult r = plain({"/import", "rows.csv"});
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_EQ(kGames + kBackupTail, base::read_file_bytes("tavr.$$$"));
  EXPECT_EQ(kUtils + kBackupTail, base::read_file_bytes("tavr.$$1"));
  const std::string here = fs::current_path().string();
  // Each area by the full name the BBS knows it by: the division's prefix in front.
  EXPECT_EQ(
      "rows.csv:2: added as games.dos\nrows.csv:3: added as utils.zip\n"
      "tavrin /import: 2 areas added to FILEAREA.CTL (1), the file as it was before in " +
          here + "/tavr.$$$; to OTHER.CTL (1), the file as it was before in " + here +
          "/tavr.$$1.\n",
      r.out);
  EXPECT_NE(std::string::npos, base::read_file_bytes("FILEAREA.CTL").find("FileArea dos\n"));
  EXPECT_NE(std::string::npos, base::read_file_bytes("OTHER.CTL").find("FileArea zip\n"));
}

// Two entries that name one file, by another spelling: one file, one rebuild, one backup of its
// old content, and the rows checked against each other as rows of one file.
TEST_F(ImportWriteTest, TwoEntriesNamingOneFileAreOneFile) {
  configure("./FILEAREA.CTL");
  base::write_file_bytes("FILEAREA.CTL", kGames);
  base::write_file_bytes("rows.csv",
                         "name,desc,download,division,file\n"
                         "dos,DOS,/g/dos/,games,\nwin,Win,/g/win/,games,./FILEAREA.CTL\n");
  const PlainResult r = plain({"/import", "rows.csv"});
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  const std::string ctl = base::read_file_bytes("FILEAREA.CTL");
  EXPECT_EQ(1u, [&] {
    std::size_t n = 0;
    for (std::size_t at = ctl.find("FileArea dos\n"); at != std::string::npos;
         at = ctl.find("FileArea dos\n", at + 1))
      ++n;
    return n;
  }());
  EXPECT_NE(std::string::npos, ctl.find("FileArea win\n"));
  EXPECT_EQ(kGames + kBackupTail, base::read_file_bytes("tavr.$$$"));
  EXPECT_FALSE(fs::exists("tavr.$$1"));

  base::write_file_bytes("FILEAREA.CTL", kGames);
  base::write_file_bytes("rows.csv",
                         "name,desc,download,division,file\n"
                         "dos,DOS,/g/dos/,games,\ndos,DOS,/g/dos/,games,./FILEAREA.CTL\n");
  const PlainResult twice = plain({"/import", "rows.csv"});
  EXPECT_EQ(1, twice.exit_code);
  EXPECT_NE(std::string::npos,
            twice.out.find("rows.csv:3: name \"games.dos\": also the name of the row on line 2"))
      << twice.out;
  EXPECT_EQ(kGames, base::read_file_bytes("FILEAREA.CTL"));
}

// The second control file lies on a file system that is full: the first is not changed either,
// nothing is logged, the run says so and ends with the full disk's number and its cause.
TEST_F(ImportWriteTest, FullDiskAtTheSecondFileChangesNothing) {
  fs::create_directory("full");
  if (::mount("tavrin-test", "full", "tmpfs", 0, "size=64k") != 0) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    GTEST_SKIP() << "no small file system to fill here: mounting a tmpfs failed: "
                 << std::strerror(errno);
  }
  struct Unmount {
    ~Unmount() { ::umount2(fs::absolute("full").c_str(), MNT_DETACH); }
  } unmount;
  configure("full/OTHER.CTL");
  base::write_file_bytes("FILEAREA.CTL", kGames);
  // Enough of the little file system taken that the new content of OTHER.CTL does not fit.
  const std::string other = kUtils + std::string(20 * 1024, '%') + "\n";
  base::write_file_bytes("full/OTHER.CTL", other);
  base::write_file_bytes("full/ballast", std::string(40 * 1024, 'x'));
  base::write_file_bytes("rows.csv",
                         "name,desc,download,division,file\n"
                         "dos,DOS,/g/dos/,games,\nzip,Zip,/u/zip/,utils,full/OTHER.CTL\n");
  const PlainResult r = plain({"/import", "rows.csv"});
  EXPECT_EQ(101, r.exit_code);
  EXPECT_EQ(kGames, base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(other, base::read_file_bytes("full/OTHER.CTL"));
  EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
  EXPECT_EQ("", r.out);
  EXPECT_NE(std::string::npos, r.err.find("tavrin /import: nothing written")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("No space left on device")) << r.err;
  EXPECT_EQ((std::vector<std::string>{"OTHER.CTL", "ballast"}), [] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("full"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }());
}

// A control file the run may write in a directory it may not: the run ends with error 5 and names
// the file it could not make there and the system's reason.
TEST_F(ImportWriteTest, ReadOnlyDirectoryIsNamedWithItsCause) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  write_config({"CHECK_FCTL NO", "BBSPATH bbs/"});
  fs::create_directory("bbs");
  base::write_file_bytes("bbs/FILEAREA.CTL", kGames);
  base::write_file_bytes("rows.csv", "name,desc,download\ndos,DOS,/g/dos/\n");
  ASSERT_EQ(0, ::chmod("bbs/FILEAREA.CTL", 0666));
  ASSERT_EQ(0, ::chmod("bbs", 0555));
  ASSERT_EQ(0, ::chmod(".", 0755));
  int pipe_fds[2];
  ASSERT_EQ(0, ::pipe(pipe_fds));
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!base::become_user(65534, 65534)) ::_exit(120);
    const PlainResult r = plain({"/import", "rows.csv"});
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], r.err.data(), r.err.size());
    ::_exit(r.exit_code);
  }
  ::close(pipe_fds[1]);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
    err.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(5, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, err.find("Runtime error 5 at ")) << err;
  EXPECT_NE(std::string::npos,
            err.find("Tavrin: " + fs::current_path().string() +
                     "/bbs/FILEAREA.CTL.tavr-lock: Permission denied (creating)"))
      << err;
  EXPECT_EQ(kGames, base::read_file_bytes("bbs/FILEAREA.CTL"));
}

}  // namespace
}  // namespace shell
