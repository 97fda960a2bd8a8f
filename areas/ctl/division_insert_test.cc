#include "areas/ctl/division_insert.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "areas/ctl/block_writer.h"
#include "areas/ctl/test/insert_blocks.h"
#include "areas/model/new_area.h"
#include "base/fs/disk.h"
#include "base/fs/file_error.h"
#include "base/test/accounts.h"
#include "base/test/file_errors.h"
#include "base/test/same_bytes.h"
#include "base/test/temp_dir.h"
#include "config/settings.h"

namespace areas::ctl {
namespace {

namespace fs = std::filesystem;
using base::read_file_bytes;
using base::same_bytes;
using base::to_lf;
using base::write_file_bytes;

const std::string kBlock =
    "FileArea NEW\r\n"
    "    ACS       Normal\r\n"
    "    Desc      New files\r\n"
    "    Download  /bbs/new/\r\n"
    "    Upload    /bbs/up/\r\n"
    "End FileArea\r\n"
    "\r\n";
const std::string kBackupTail =
    "\r\n%backup-file created by Tavrin V1.20.\xE1"
    "4 for OS/2\r\n";
const std::string kHeader =
    "%created by Tavrin V1.20.\xE1"
    "4 for OS/2\r\n"
    "%(c) the Tavrin authors - see README.md\r\n"
    "\r\n"
    "%errors found!\r\n"
    "\r\n";

// Every way the insertion can copy the old bytes, by name.
const struct {
  base::fs::SystemCopy way;
  const char* name;
} kCopyWays[] = {
    {base::fs::SystemCopy::kShareOrCopy, "shared or copied inside the system"},
    {base::fs::SystemCopy::kCopyOnly, "copied inside the system"},
    {base::fs::SystemCopy::kNone, "no copies inside the system"},
};

// The names in the current directory, so that a leftover temporary file shows.
std::vector<std::string> names_here() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(".")) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class InsertAreaTest : public testing::Test {
 protected:
  InsertAreaTest() {
    config::Settings& s = settings_;
    s.syntax = config::Syntax::kMax3;
    s.fd_support = true;
    s.upload_path = "/bbs/up/";
    model::NewArea& a = area_;
    a.division = "games";
    a.name = "NEW";
    a.acs = "Normal";
    a.desc = "New files";
    a.download = "/bbs/new/";
  }

  // The exit code of an insertion made by a user whom file permissions bind. Root passes every
  // permission check, so as root the insertion runs in a child process as the user "nobody",
  // who owns the test's files.
  int insert_as_ordinary_user() {
    if (::geteuid() != 0) return insert();
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
      if (::lchown(e.path().c_str(), 65534, 65534) != 0) return -1;
    }
    if (::chown(dir_.path().c_str(), 65534, 65534) != 0) return -1;
    return base::error_as_ordinary_user([&] { insert_area(); });
  }

  // Inserts the area into the control file `path_` (`during_rewrite`: as insert_blocks); the error
  // number it ended with (0 when it returned).
  int insert(const InsertionHooks& hooks = {}, const std::function<void()>& during_rewrite = {}) {
    return base::error_of([&] { insert_area(hooks, during_rewrite); });
  }
  void insert_area(const InsertionHooks& hooks = {},
                   const std::function<void()>& during_rewrite = {}) {
    insert_blocks({{model::division_of(area_), filearea_block(settings_, area_)}}, path_, hooks,
                  base::fs::real_disk(), during_rewrite);
  }

  base::TempDir dir_;
  config::Settings settings_;
  model::NewArea area_;
  std::string path_ = "FILEAREA.CTL";
};

const std::string kTwoDivisions =
    "%file areas\r\n"
    "FileDivisionBegin games Games\r\n"
    "FileArea G1\r\n"
    "End FileArea\r\n"
    "FileDivisionEnd\r\n"
    "FileDivisionBegin tools Tools\r\n"
    "FileDivisionEnd\r\n";
const std::string kGamesHead = "%file areas\r\nFileDivisionBegin games Games\r\n";
const std::string kGamesRest = kTwoDivisions.substr(kGamesHead.size());

// Every case goes through each way of copying: the copies inside the system where the file is
// plain (its bytes copied as they are give what reading and writing its lines gives), and the
// path that carries every line through the program, which the tests force by taking the copies
// away. Both must give the same bytes.
TEST_F(InsertAreaTest, PutsTheBlockBehindTheFirstMatchingDivisionLine) {
  const std::string long_line = "%" + std::string(999, 'x') + "\r\n";
  const std::string kBinary("\0\xFF\n\x01\r\nFileDivisionBegin games\r\n", 31);
  const std::string huge_line = "%" + std::string(999'999, 'y') + "\r\n";
  // Bigger than the pieces the rest is looked at in, with the line ends across their borders.
  const std::string big_rest = [] {
    std::string b;
    for (int i = 0; b.size() < 300'000; ++i)
      b += "%" + std::string(static_cast<std::size_t>(i % 97), 'r') + "\r\n";
    return b;
  }();
  constexpr bool kCr = false, kLf = true;
  constexpr bool kPlain = true, kNotPlain = false;
  const struct {
    const char* why;
    std::string division;
    std::string before;
    std::string after;
    std::string backup;  // without the two closing lines; "" means the same as `before`
    bool lf;             // the file's style, which the backup's closing lines take
    bool plain;          // copied inside the system where the system can
  } kCases[] = {
      {"case differs", "GAMES", kTwoDivisions, kGamesHead + kBlock + kGamesRest, "", kCr, kPlain},
      // The insertion is given the division's own name: which one a typed start of a name means,
      // the checks decide beforehand.
      {"a start of the name is no name", "gam", kTwoDivisions, kTwoDivisions + kBlock, "", kCr,
       kPlain},
      {"typed name is longer", "games2", kTwoDivisions, kTwoDivisions + kBlock, "", kCr, kPlain},
      {"second division", "Tools", kTwoDivisions,
       kTwoDivisions.substr(0, kTwoDivisions.size() - 17) + kBlock + "FileDivisionEnd\r\n", "", kCr,
       kPlain},
      {"the whole name, not one that starts with it", "games",
       "FileDivisionBegin gamesold\r\nFileDivisionBegin games\r\n",
       "FileDivisionBegin gamesold\r\nFileDivisionBegin games\r\n" + kBlock, "", kCr, kPlain},
      {"two lines of the name: the first", "games",
       "FileDivisionBegin games\r\nFileDivisionBegin games\r\n",
       "FileDivisionBegin games\r\n" + kBlock + "FileDivisionBegin games\r\n", "", kCr, kPlain},
      {"keyword in small letters", "games", "filedivisionbegin games\r\nX\r\n",
       "filedivisionbegin games\r\n" + kBlock + "X\r\n", "", kCr, kPlain},
      // Blanks and tabs between the words, as Maximus's compiler reads the line.
      {"indent of one blank", "games", "A\r\n FileDivisionBegin games\r\nX\r\n",
       "A\r\n FileDivisionBegin games\r\n" + kBlock + "X\r\n", "", kCr, kPlain},
      {"indent of one tab", "games", "\tFileDivisionBegin games\r\nX\r\n",
       "\tFileDivisionBegin games\r\n" + kBlock + "X\r\n", "", kCr, kPlain},
      {"indent of two characters", "games", "  FileDivisionBegin games\r\nX\r\n",
       "  FileDivisionBegin games\r\n" + kBlock + "X\r\n", "", kCr, kPlain},
      {"two blanks before the name", "games", "FileDivisionBegin  games\r\nX\r\n",
       "FileDivisionBegin  games\r\n" + kBlock + "X\r\n", "", kCr, kPlain},
      {"tabs around the name", "games", "FileDivisionBegin\t\tgames\tDemo\r\nX\r\n",
       "FileDivisionBegin\t\tgames\tDemo\r\n" + kBlock + "X\r\n", "", kCr, kPlain},
      // A comment opens no division for Maximus, nor a line whose first word is another.
      {"commented-out division", "games", "%FileDivisionBegin games\r\nX\r\n",
       "%FileDivisionBegin games\r\nX\r\n" + kBlock, "", kCr, kPlain},
      {"the keyword not first", "games", "x FileDivisionBegin games\r\nX\r\n",
       "x FileDivisionBegin games\r\nX\r\n" + kBlock, "", kCr, kPlain},
      {"name text shorter than the typed name", "games", "FileDivisionBegin gam\r\n",
       "FileDivisionBegin gam\r\n" + kBlock, "", kCr, kPlain},
      // "." is the top level on purpose: no division line opens it.
      {"the top level", ".", kTwoDivisions, kTwoDivisions + kBlock, "", kCr, kPlain},
      {"no division", "games", "FileArea A\r\nEnd FileArea\r\n\r\n",
       "FileArea A\r\nEnd FileArea\r\n\r\n" + kBlock, "", kCr, kPlain},
      // An empty file is a new file: LF alone.
      {"empty file", "games", "", to_lf(kBlock), "", kLf, kPlain},
      // Some editors save without a final line end; the old last line gets one in both files.
      {"no final line end", "games", "FileArea A\r\nEnd FileArea",
       "FileArea A\r\nEnd FileArea\r\n" + kBlock, "FileArea A\r\nEnd FileArea\r\n", kCr, kPlain},
      {"no final line end behind the division", "games", "FileDivisionBegin games\nX",
       "FileDivisionBegin games\n" + to_lf(kBlock) + "X\n", "FileDivisionBegin games\nX\n", kLf,
       kPlain},
      {"the division line last, without its end", "games", "A\r\nFileDivisionBegin games",
       "A\r\nFileDivisionBegin games\r\n" + kBlock, "A\r\nFileDivisionBegin games\r\n", kCr,
       kPlain},
      {"a lone CR at the very end", "games", "FileDivisionBegin games\r\nX\r",
       "FileDivisionBegin games\r\n" + kBlock + "X\r\n", "FileDivisionBegin games\r\nX\r\n", kCr,
       kPlain},
      {"lone CR line ends", "games", "FileDivisionBegin games\rX\r",
       "FileDivisionBegin games\r\n" + kBlock + "X\r\n", "FileDivisionBegin games\r\nX\r\n", kCr,
       kNotPlain},
      {"a lone CR behind the division line", "games", "FileDivisionBegin games\r\nX\rY\r\n",
       "FileDivisionBegin games\r\n" + kBlock + "X\r\nY\r\n",
       "FileDivisionBegin games\r\nX\r\nY\r\n", kCr, kNotPlain},
      {"a lone CR far behind the division line", "games",
       "FileDivisionBegin games\r\n" + big_rest + "X\rY\r\n",
       "FileDivisionBegin games\r\n" + kBlock + big_rest + "X\r\nY\r\n",
       "FileDivisionBegin games\r\n" + big_rest + "X\r\nY\r\n", kCr, kNotPlain},
      {"a long rest", "games", "FileDivisionBegin games\r\n" + big_rest,
       "FileDivisionBegin games\r\n" + kBlock + big_rest, "", kCr, kPlain},
      // The mark ends the file: neither the mark nor what follows it reaches either file.
      {"end-of-file mark", "games",
       "FileDivisionBegin games\r\nX\r\n\x1A"
       "garbage\r\n",
       "FileDivisionBegin games\r\n" + kBlock + "X\r\n", "FileDivisionBegin games\r\nX\r\n", kCr,
       kNotPlain},
      {"end-of-file mark far behind the division line", "games",
       "FileDivisionBegin games\r\n" + big_rest + "\x1A" + big_rest,
       "FileDivisionBegin games\r\n" + kBlock + big_rest, "FileDivisionBegin games\r\n" + big_rest,
       kCr, kNotPlain},
      {"end-of-file mark before the division line", "games",
       "X\r\n\x1A"
       "FileDivisionBegin games\r\n",
       "X\r\n" + kBlock, "X\r\n", kCr, kNotPlain},
      {"line of 1,000 characters", "games", long_line + "FileDivisionBegin games\r\n" + long_line,
       long_line + "FileDivisionBegin games\r\n" + kBlock + long_line, "", kCr, kPlain},
      {"line of 1,000,000 characters", "games", huge_line + "FileDivisionBegin games\r\n",
       huge_line + "FileDivisionBegin games\r\n" + kBlock, "", kCr, kPlain},
      // The division test sees the start of a long line; the whole line still goes on unchanged.
      {"long division line", "games",
       "FileDivisionBegin games " + std::string(2000, 'd') + "\r\nX\r\n",
       "FileDivisionBegin games " + std::string(2000, 'd') + "\r\n" + kBlock + "X\r\n", "", kCr,
       kPlain},
      // The last line end makes it a CR LF file, the LF in front of it is part of a line.
      {"binary bytes", "games", kBinary, kBinary + kBlock, "", kCr, kNotPlain},
      // Maximus on Linux keeps LF alone: both files keep that style, the block included.
      {"LF-only file", "games", to_lf(kTwoDivisions), to_lf(kGamesHead + kBlock + kGamesRest), "",
       kLf, kPlain},
      {"LF-only file, no division", "games", to_lf(kTwoDivisions.substr(kGamesHead.size())),
       to_lf(kTwoDivisions.substr(kGamesHead.size()) + kBlock), "", kLf, kPlain},
      // A file whose first and last line ends differ takes the style of its last one; the lines
      // in front of it are read in that style.
      {"LF lines, then a CR LF at the end", "games", "FileDivisionBegin games\nX\r\n",
       "FileDivisionBegin games\nX\r\n" + kBlock, "", kCr, kNotPlain},
      {"CR LF lines, then an LF at the end", "games", "FileDivisionBegin games\r\nX\n",
       "FileDivisionBegin games\r\n" + to_lf(kBlock) + "X\n", "", kLf, kNotPlain},
      {"CR LF lines, then an LF line without its end", "games", "FileDivisionBegin games\r\nX\nY",
       "FileDivisionBegin games\r\n" + to_lf(kBlock) + "X\nY\n",
       "FileDivisionBegin games\r\nX\nY\n", kLf, kNotPlain},
  };
  for (const auto& [way, way_name] : kCopyWays) {
    SCOPED_TRACE(way_name);
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.why);
      write_file_bytes("FILEAREA.CTL", c.before);
      area_.division = c.division;
      bool line_by_line = false;
      InsertionHooks hooks;
      hooks.system_copy = way;
      hooks.line_by_line = [&] { line_by_line = true; };
      EXPECT_EQ(0, insert(hooks));
      EXPECT_EQ(way == base::fs::SystemCopy::kNone || !c.plain, line_by_line);
      EXPECT_TRUE(same_bytes(c.after, read_file_bytes("FILEAREA.CTL")));
      const std::string tail = c.lf ? to_lf(kBackupTail) : kBackupTail;
      const std::string backup = (c.backup.empty() ? c.before : c.backup) + tail;
      EXPECT_TRUE(same_bytes(backup, read_file_bytes("tavr.$$$")));
      EXPECT_EQ((std::vector<std::string>{"FILEAREA.CTL", "tavr.$$$"}), names_here());
    }
  }
}

// A control file on another file system than the backup's directory: the system refuses to copy
// between them, and the lines go through the program.
TEST_F(InsertAreaTest, ControlFileOnAnotherFileSystemThanTheBackup) {
  struct stat here {};
  struct stat shm {};
  if (::stat(".", &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  std::string elsewhere = "/dev/shm/tavrin-test-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(elsewhere.data()));
  const std::unique_ptr<const std::string, void (*)(const std::string*)> remove(
      &elsewhere, [](const std::string* dir) { fs::remove_all(*dir); });
  path_ = elsewhere + "/FILEAREA.CTL";
  write_file_bytes(path_, kTwoDivisions);
  bool line_by_line = false;
  InsertionHooks hooks;
  hooks.line_by_line = [&] { line_by_line = true; };
  ASSERT_EQ(0, insert(hooks));
  EXPECT_TRUE(line_by_line);
  EXPECT_EQ(kGamesHead + kBlock + kGamesRest, read_file_bytes(path_));
  EXPECT_EQ(kTwoDivisions + kBackupTail, read_file_bytes("tavr.$$$"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()));
}

TEST_F(InsertAreaTest, NewControlFileStartsWithTheHeader) {
  ASSERT_EQ(0, insert());
  EXPECT_EQ(to_lf(kHeader + kBlock), read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(to_lf(kHeader + kBackupTail), read_file_bytes("tavr.$$$"));
}

TEST_F(InsertAreaTest, SecondInsertionSeesTheFirst) {
  write_file_bytes("FILEAREA.CTL", kTwoDivisions);
  ASSERT_EQ(0, insert());

  const std::string first = kGamesHead + kBlock + kGamesRest;
  area_.name = "NEXT";
  std::string next_block = kBlock;
  next_block.replace(9, 3, "NEXT");
  ASSERT_EQ(0, insert());
  EXPECT_EQ(kGamesHead + next_block + kBlock + kGamesRest, read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(first + kBackupTail, read_file_bytes("tavr.$$$"));
}

// Several blocks in one rebuild give byte for byte what inserting them one after the other gives,
// on every path the insertion can take; the one backup holds the file as it was before them all.
TEST_F(InsertAreaTest, SeveralBlocksAtOnceEqualOneAfterTheOther) {
  const std::string lone_cr = "FileDivisionBegin games\rX\r\n";  // not plain: line by line
  const struct {
    const char* why;
    std::string before;
    std::vector<std::string> divisions;
  } kCases[] = {
      {"two into one division, one into another, one missing",
       kTwoDivisions,
       {"games", "tools", "gam", "comms"}},
      // The top level is opened by no line, not even a division line: the end of the file.
      {"the top level among divisions", kTwoDivisions, {"games", ".", "tools", "."}},
      {"the division line last, without its line end",
       "A\r\nFileDivisionBegin games",
       {"games", "games"}},
      {"LF alone, divisions in reverse file order",
       to_lf(kTwoDivisions),
       {"tools", "games", "tools"}},
      {"none in the file", "FileArea A\r\nEnd FileArea\r\n", {"x", "y"}},
      {"a file that is not plain", lone_cr + kTwoDivisions, {"tools", "games"}},
      {"an empty file", "", {"games", "x"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    std::vector<model::PlacedBlock> blocks;
    std::string one_by_one_backup;
    write_file_bytes("FILEAREA.CTL", c.before);
    for (std::size_t i = 0; i < c.divisions.size(); ++i) {
      area_.name = "A" + std::to_string(i);
      area_.division = c.divisions[i];
      blocks.push_back({model::division_of(area_), filearea_block(settings_, area_)});
      ASSERT_EQ(0, insert());
      // The first insertion's backup holds the file as the insertion read it.
      if (i == 0) one_by_one_backup = read_file_bytes("tavr.$$$");
    }
    const std::string one_by_one = read_file_bytes("FILEAREA.CTL");

    for (const auto& [way, way_name] : kCopyWays) {
      SCOPED_TRACE(way_name);
      write_file_bytes("FILEAREA.CTL", c.before);
      InsertionHooks hooks;
      hooks.system_copy = way;
      ASSERT_EQ(0, base::error_of([&] { insert_blocks(blocks, "FILEAREA.CTL", hooks); }));
      EXPECT_TRUE(same_bytes(one_by_one, read_file_bytes("FILEAREA.CTL")));
      EXPECT_TRUE(same_bytes(one_by_one_backup, read_file_bytes("tavr.$$$")));
    }
  }
}

// Two divisions of one name in different divisions: the checks say which line the answer means,
// and the block goes behind that one, on every path the insertion can take.
TEST_F(InsertAreaTest, TheLineTheChecksChoseTakesTheBlock) {
  const std::string before = to_lf(
      "FileDivisionBegin games\r\n FileDivisionBegin old\r\n FileDivisionEnd\r\n"
      "FileDivisionEnd\r\nFileDivisionBegin apps\r\n FileDivisionBegin old\r\n X\r\n");
  const std::string second = " FileDivisionBegin old\n X\n";
  const std::string after =
      before.substr(0, before.size() - 3) + to_lf(kBlock) + before.substr(before.size() - 3);
  ASSERT_EQ(second, before.substr(before.size() - second.size()));
  for (const auto& [way, way_name] : kCopyWays) {
    SCOPED_TRACE(way_name);
    write_file_bytes("FILEAREA.CTL", before);
    InsertionHooks hooks;
    hooks.system_copy = way;
    ASSERT_EQ(
        0, base::error_of([&] {
          insert_blocks({{"OLD", filearea_block(settings_, area_), 2}}, "FILEAREA.CTL", hooks);
        }));
    EXPECT_TRUE(same_bytes(after, read_file_bytes("FILEAREA.CTL")));
  }
}

TEST_F(InsertAreaTest, KeepsPermissionBitsAndSymbolicLinks) {
  fs::create_directory("real");
  write_file_bytes("real/areas.ctl", kTwoDivisions);
  ASSERT_EQ(0, ::chmod("real/areas.ctl", 0640));
  // Root runs Tavrin for a BBS whose files belong to another user: they keep their owner.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown("real/areas.ctl", 65534, 65534));
  }
  fs::create_symlink("real/areas.ctl", "FILEAREA.CTL");
  ASSERT_EQ(0, insert());
  EXPECT_TRUE(fs::is_symlink("FILEAREA.CTL"));
  EXPECT_EQ(kGamesHead + kBlock + kGamesRest, read_file_bytes("real/areas.ctl"));
  struct stat st {};
  ASSERT_EQ(0, ::stat("real/areas.ctl", &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  if (root) {
    EXPECT_EQ(65534u, st.st_uid);
  }
  EXPECT_EQ((std::vector<std::string>{"areas.ctl"}), [] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator("real"))
      out.push_back(e.path().filename().string());
    return out;
  }());
}

TEST_F(InsertAreaTest, FailureBeforeTheReplaceLeavesTheControlFileAsItWas) {
  // The control file lives in another directory than the backup, as on a real BBS.
  fs::create_directory("bbs");
  path_ = "bbs/FILEAREA.CTL";
  write_file_bytes("bbs/FILEAREA.CTL", kTwoDivisions);
  std::string backup_seen;
  InsertionHooks hooks;
  hooks.before_replace = [&] {
    backup_seen = read_file_bytes("tavr.$$$");
    base::fs::fail_file(101, base::fs::FileOp::kWrite);  // as if the disk filled up here
  };
  EXPECT_EQ(101, insert(hooks));
  // The backup is the old file itself, linked beside its name; it takes the name only with the
  // changes, so a failure before them leaves the backup's name as it was (here: none) and no
  // second name of the control file anywhere.
  EXPECT_EQ("<missing>", backup_seen);
  EXPECT_EQ("<missing>", read_file_bytes("tavr.$$$"));
  EXPECT_EQ(kTwoDivisions, read_file_bytes("bbs/FILEAREA.CTL"));
  EXPECT_EQ(1u, fs::hard_link_count("bbs/FILEAREA.CTL"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator("bbs"), fs::directory_iterator()));
}

TEST_F(InsertAreaTest, WriteProtectionEndsWithErrorFiveAndTouchesNothing) {
  const struct {
    const char* why;
    const char* protect;
  } kCases[] = {
      // The new content cannot be built beside the control file.
      {"read-only directory", "bbs"},
      // A write-protected control file must not be replaced behind the sysop's back.
      {"read-only control file", "bbs/FILEAREA.CTL"},
  };
  path_ = "bbs/FILEAREA.CTL";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    fs::create_directory("bbs");
    write_file_bytes("bbs/FILEAREA.CTL", kTwoDivisions);
    ASSERT_EQ(0, ::chmod(c.protect, 0555));
    EXPECT_EQ(5, insert_as_ordinary_user());
    EXPECT_EQ(kTwoDivisions, read_file_bytes("bbs/FILEAREA.CTL"));
    EXPECT_EQ(1, std::distance(fs::directory_iterator("bbs"), fs::directory_iterator()));
    ASSERT_EQ(0, ::chmod(c.protect, 0755));
    fs::remove_all("bbs");
  }
}

TEST_F(InsertAreaTest, MissingDirectoryEndsByTheFileErrorRule) {
  path_ = "nowhere/FILEAREA.CTL";
  EXPECT_EQ(3, insert());
  EXPECT_FALSE(fs::exists("tavr.$$$"));
}

// "tavr.$$$" takes its place by a rename, so whatever stands at that name is replaced as a name:
// a link placed there by someone who may write the directory never leads the backup onto
// another file. Only the control file's own name is refused, since the backup would take the
// control file's place.
TEST_F(InsertAreaTest, BackupNeverWritesThroughWhatStandsAtItsName) {
  write_file_bytes("FILEAREA.CTL", kTwoDivisions);
  write_file_bytes("victim", "precious");
  fs::create_symlink("victim", "tavr.$$$");
  ASSERT_EQ(0, insert());
  EXPECT_EQ("precious", read_file_bytes("victim"));
  EXPECT_FALSE(fs::is_symlink("tavr.$$$"));
  EXPECT_EQ(kTwoDivisions + kBackupTail, read_file_bytes("tavr.$$$"));

  // A link to the control file itself is replaced as well; the control file gets its block.
  write_file_bytes("FILEAREA.CTL", kTwoDivisions);
  fs::remove("tavr.$$$");
  fs::create_symlink("FILEAREA.CTL", "tavr.$$$");
  ASSERT_EQ(0, insert());
  EXPECT_EQ(kGamesHead + kBlock + kGamesRest, read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(kTwoDivisions + kBackupTail, read_file_bytes("tavr.$$$"));

  // A second name of the control file there (a run killed after it linked its backup, before the
  // control file was replaced, leaves one): only the name is replaced.
  fs::remove("tavr.$$$");
  write_file_bytes("FILEAREA.CTL", kTwoDivisions);
  fs::create_hard_link("FILEAREA.CTL", "tavr.$$$");
  ASSERT_EQ(0, insert());
  EXPECT_EQ(kGamesHead + kBlock + kGamesRest, read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(kTwoDivisions + kBackupTail, read_file_bytes("tavr.$$$"));
  fs::remove("tavr.$$$");

  path_ = "tavr.$$$";
  write_file_bytes("tavr.$$$", kTwoDivisions);
  EXPECT_EQ(5, insert());
  EXPECT_EQ(kTwoDivisions, read_file_bytes("tavr.$$$"));
  EXPECT_EQ((std::vector<std::string>{"FILEAREA.CTL", "tavr.$$$", "victim"}), names_here());
}

// A sysop who may write the BBS's control file through its group: a file renamed into place
// would be the sysop's own, and the BBS could no longer read it. The control file keeps its
// owner, group, permissions and inode, and gets the new content copied into it; a failure during
// that copy puts the old content back.
TEST_F(InsertAreaTest, ControlFileOfAnotherOwnerKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the files to another owner";
  for (const bool fail_during_copy : {false, true}) {
    SCOPED_TRACE(fail_during_copy ? "a failure during the copy" : "a whole copy");
    base::TempDir dir;
    path_ = "bbs/FILEAREA.CTL";
    fs::create_directory("bbs");
    // Long enough for the copy to go in several pieces, so the failure comes in the middle.
    const std::string old = kTwoDivisions + std::string(200'000, '%') + "\r\n";
    write_file_bytes("bbs/FILEAREA.CTL", old);
    ASSERT_EQ(0, ::chown("bbs", 4321, 1234));
    ASSERT_EQ(0, ::chmod("bbs", 0770));
    ASSERT_EQ(0, ::chown("bbs/FILEAREA.CTL", 4321, 1234));
    ASSERT_EQ(0, ::chmod("bbs/FILEAREA.CTL", 0660));
    ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777));  // "tavr.$$$" goes here
    struct stat before {};
    ASSERT_EQ(0, ::stat("bbs/FILEAREA.CTL", &before));
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!base::become_user(65534, 65534, {1234})) ::_exit(255);
      std::function<void()> during_rewrite;
      if (fail_during_copy)
        during_rewrite = [] { base::fs::fail_file(101, base::fs::FileOp::kWrite); };
      ::_exit(insert({}, during_rewrite));
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(fail_during_copy ? 101 : 0, WEXITSTATUS(status));
    EXPECT_EQ(fail_during_copy
                  ? old
                  : kGamesHead + kBlock + kGamesRest + std::string(200'000, '%') + "\r\n",
              read_file_bytes("bbs/FILEAREA.CTL"));
    struct stat st {};
    ASSERT_EQ(0, ::stat("bbs/FILEAREA.CTL", &st));
    EXPECT_EQ(before.st_ino, st.st_ino);  // the same file, rewritten in place
    EXPECT_EQ(4321u, st.st_uid);
    EXPECT_EQ(1234u, st.st_gid);
    EXPECT_EQ(0660u, st.st_mode & 07777);
    EXPECT_EQ(1, std::distance(fs::directory_iterator("bbs"), fs::directory_iterator()));
    EXPECT_EQ(old + kBackupTail, read_file_bytes("tavr.$$$"));
  }
}

// Where the new file can keep the owner, it takes the control file's place by a rename: a new
// inode, never a control file half old and half new.
TEST_F(InsertAreaTest, ControlFileIsReplacedByRename) {
  write_file_bytes("FILEAREA.CTL", kTwoDivisions);
  struct stat before {};
  ASSERT_EQ(0, ::stat("FILEAREA.CTL", &before));
  bool rewrote = false;
  ASSERT_EQ(0, insert({}, [&] { rewrote = true; }));
  struct stat after {};
  ASSERT_EQ(0, ::stat("FILEAREA.CTL", &after));
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_FALSE(rewrote);
  EXPECT_EQ(kGamesHead + kBlock + kGamesRest, read_file_bytes("FILEAREA.CTL"));
}

}  // namespace
}  // namespace areas::ctl

namespace areas::ctl {
namespace {

// An ACL that grants a user of the BBS write (as setfacl -m u:4321:rw writes it): owner rw, the
// user rw, group r, mask rw, others r.
std::string acl_granting_write(std::uint32_t user) {
  std::string acl;
  const auto put16 = [&](std::uint16_t v) { acl.append(reinterpret_cast<const char*>(&v), 2); };
  const auto put32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  put32(2);  // the format's version
  const struct {
    std::uint16_t tag, perm;
    std::uint32_t id;
  } kEntries[] = {{0x01, 6, 0xFFFFFFFF},
                  {0x02, 6, user},
                  {0x04, 4, 0xFFFFFFFF},
                  {0x10, 6, 0xFFFFFFFF},
                  {0x20, 4, 0xFFFFFFFF}};
  for (const auto& e : kEntries) {
    put16(e.tag);
    put16(e.perm);
    put32(e.id);
  }
  return acl;
}

std::string attribute(const char* path, const char* name) {
  std::string value(1024, '\0');
  const ssize_t n = ::getxattr(path, name, value.data(), value.size());
  return n < 0 ? "<none>" : value.substr(0, static_cast<std::size_t>(n));
}

// What the sysop gave the control file besides its bytes stays with it: the ACL (a user granted
// write keeps it, and the group bits stay the mask), an extended attribute, and every name of a
// file with two.
TEST_F(InsertAreaTest, KeepsAclAttributesAndEveryName) {
  write_file_bytes("FILEAREA.CTL", kTwoDivisions);
  const std::string acl = acl_granting_write(4321);
  if (::setxattr("FILEAREA.CTL", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      ::setxattr("FILEAREA.CTL", "user.bbs", "areas", 5, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no ACLs or extended attributes: "
                 << std::strerror(errno);
  }
  struct stat before {};
  ASSERT_EQ(0, ::stat("FILEAREA.CTL", &before));
  ASSERT_EQ(0, insert());
  EXPECT_EQ(kGamesHead + kBlock + kGamesRest, read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(acl, attribute("FILEAREA.CTL", "system.posix_acl_access"));
  EXPECT_EQ("areas", attribute("FILEAREA.CTL", "user.bbs"));
  struct stat after {};
  ASSERT_EQ(0, ::stat("FILEAREA.CTL", &after));
  EXPECT_EQ(before.st_mode & 07777, after.st_mode & 07777);

  // A second name: the file is rewritten in place, so both names show the new content.
  write_file_bytes("FILEAREA.CTL", kTwoDivisions);
  fs::create_hard_link("FILEAREA.CTL", "ALSO.CTL");
  ASSERT_EQ(0, insert());
  EXPECT_EQ(kGamesHead + kBlock + kGamesRest, read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(kGamesHead + kBlock + kGamesRest, read_file_bytes("ALSO.CTL"));
  EXPECT_EQ(kTwoDivisions + kBackupTail, read_file_bytes("tavr.$$$"));
  EXPECT_EQ((std::vector<std::string>{"ALSO.CTL", "FILEAREA.CTL", "tavr.$$$"}), names_here());
}

}  // namespace
}  // namespace areas::ctl
