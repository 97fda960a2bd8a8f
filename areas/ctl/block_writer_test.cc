#include "areas/ctl/block_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "areas/model/new_area.h"
#include "base/fs/disk.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/file_lock.h"
#include "base/fs/transaction.h"
#include "base/test/file_errors.h"
#include "base/test/locked_write.h"
#include "base/test/temp_dir.h"
#include "config/settings.h"

namespace areas::ctl {
namespace {

using base::read_file_bytes;
using base::to_lf;
using base::write_file_bytes;

using Block = std::vector<std::string> (*)(const config::Settings&, const model::NewArea&);

class BlockWriterTest : public testing::Test {
 protected:
  BlockWriterTest() {
    config::Settings& s = settings_;
    s.syntax = config::Syntax::kMax3;
    s.acs = "Disgrace";
    s.filebase_path = "/bbs/files/";
    s.upload_path = "/bbs/upload/";
    model::NewArea& a = area_;
    a.name = "GAMES";
    a.acs = "Normal";
    a.desc = "Games for DOS";
    a.download = "games/";
    a.filelist = "/bbs/lists/games.lst";
    a.upload = "/bbs/up/games/";
  }

  // Appends the block `block` makes to the control file `path` as the editor does (locked,
  // prepared, committed); the error number it ended with (0 when it returned).
  int run(Block block, const std::string& path = "FILEAREA.CTL") {
    return base::error_of([&] {
      base::write_locked({path}, [&](base::fs::FileLock& lock, base::fs::Transaction& transaction) {
        prepare_append(lock.file(0), block(settings_, area_), transaction, base::fs::real_disk());
      });
    });
  }

  base::TempDir dir_;
  config::Settings settings_;
  model::NewArea area_;
};

// The block of GAMES with every switch off, as Maximus 3.xx reads it.
const std::string kGames3 =
    "FileArea GAMES\r\n"
    "    ACS       Normal\r\n"
    "    Desc      Games for DOS\r\n"
    "    Download  games/\r\n"
    "    Upload    /bbs/upload/\r\n"
    "End FileArea\r\n"
    "\r\n";

TEST_F(BlockWriterTest, WritesBothFormatsByteForByte) {
  const struct {
    const char* why;
    bool v3, add_fb, ask_fl, ask_ul;
    const char* filebase;
    const char* desc;
    const char* filelist;
    const char* upload;
    std::string bytes;
  } kCases[] = {
      {"3.xx, every switch off", true, false, false, false, "/bbs/files/", "Games for DOS",
       "/bbs/lists/games.lst", "/bbs/up/games/", kGames3},
      {"3.xx, every switch on", true, true, true, true, "/bbs/files/", "Games for DOS",
       "/bbs/lists/games.lst", "/bbs/up/games/",
       "FileArea GAMES\r\n    ACS       Normal\r\n    Desc      Games for DOS\r\n"
       "    Download  /bbs/files/games/\r\n    Filelist  /bbs/lists/games.lst\r\n"
       "    Upload    /bbs/up/games/\r\nEnd FileArea\r\n\r\n"},
      // The file-base path is joined as typed: without its closing separator the two run together.
      {"3.xx, file-base path without separator", true, true, false, false, "D:\\FILES",
       "Games for DOS", "", "",
       "FileArea GAMES\r\n    ACS       Normal\r\n    Desc      Games for DOS\r\n"
       "    Download  D:\\FILESgames/\r\n    Upload    /bbs/upload/\r\nEnd FileArea\r\n\r\n"},
      // Empty answers keep their keyword column with its trailing blanks.
      {"3.xx, empty values", true, false, true, true, "", "", "", "",
       "FileArea GAMES\r\n    ACS       Normal\r\n    Desc      \r\n    Download  games/\r\n"
       "    Filelist  \r\n    Upload    \r\nEnd FileArea\r\n\r\n"},
      {"2.xx, every switch off", false, false, false, false, "/bbs/files/", "Games for DOS",
       "/bbs/lists/games.lst", "/bbs/up/games/",
       "Area GAMES\r\n  FileAccess   Normal\r\n  FileInfo     Games for DOS\r\n"
       "  Download     games/\r\n  Upload       /bbs/upload/\r\nEnd Area\r\n\r\n"},
      {"2.xx, every switch on", false, true, true, true, "/bbs/files/", "Games for DOS",
       "/bbs/lists/games.lst", "/bbs/up/games/",
       "Area GAMES\r\n  FileAccess   Normal\r\n  FileInfo     Games for DOS\r\n"
       "  Download     /bbs/files/games/\r\n  Filelist     /bbs/lists/games.lst\r\n"
       "  Upload       /bbs/up/games/\r\nEnd Area\r\n\r\n"},
      {"2.xx, empty values", false, false, true, true, "", "", "", "",
       "Area GAMES\r\n  FileAccess   Normal\r\n  FileInfo     \r\n  Download     games/\r\n"
       "  Filelist     \r\n  Upload       \r\nEnd Area\r\n\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::TempDir case_dir;  // the control file is missing at first: the writer creates it
    config::Settings& s = settings_;
    s.syntax = c.v3 ? config::Syntax::kMax3 : config::Syntax::kMax2;
    s.add_fb_path = c.add_fb;
    s.ask_fl_path = c.ask_fl;
    s.ask_ul_path = c.ask_ul;
    s.filebase_path = c.filebase;
    area_.desc = c.desc;
    area_.filelist = c.filelist;
    area_.upload = c.upload;
    EXPECT_EQ(0, run(c.v3 ? filearea_block : area_block));
    EXPECT_EQ(to_lf(c.bytes), read_file_bytes("FILEAREA.CTL"));
  }
}

TEST_F(BlockWriterTest, AppendsToWhatTheFileHolds) {
  const struct {
    const char* why;
    std::string before;
    std::string after;
  } kCases[] = {
      {"CR LF file", "FileArea OLD\r\nEnd FileArea\r\n\r\n",
       "FileArea OLD\r\nEnd FileArea\r\n\r\n" + kGames3},
      // Some editors save without a final line end; the new area must not run onto that line.
      {"no final line end", "FileArea OLD\r\nEnd FileArea",
       "FileArea OLD\r\nEnd FileArea\r\n" + kGames3},
      {"end-of-file mark", "FileArea OLD\r\nEnd FileArea\r\n\x1A",
       "FileArea OLD\r\nEnd FileArea\r\n" + kGames3},
      {"empty file", "", to_lf(kGames3)},
      // Maximus on Linux keeps LF alone: the block follows that style.
      {"LF-only file", "FileArea OLD\nEnd FileArea\n",
       "FileArea OLD\nEnd FileArea\nFileArea GAMES\n    ACS       Normal\n    Desc      Games for "
       "DOS\n"
       "    Download  games/\n    Upload    /bbs/upload/\nEnd FileArea\n\n"},
      {"LF-only file without final line end", "FileArea OLD\nEnd FileArea",
       "FileArea OLD\nEnd FileArea\nFileArea GAMES\n    ACS       Normal\n    Desc      Games for "
       "DOS\n"
       "    Download  games/\n    Upload    /bbs/upload/\nEnd FileArea\n\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    write_file_bytes("FILEAREA.CTL", c.before);
    EXPECT_EQ(0, run(filearea_block));
    EXPECT_EQ(c.after, read_file_bytes("FILEAREA.CTL"));
  }
}

// Blocks to one file and another, while the editor keeps the first open for its access test:
// each block is whole in its file when the writer returns.
TEST_F(BlockWriterTest, BlocksFollowEachOtherInTheirFiles) {
  write_file_bytes("FILEAREA.CTL", "");
  base::fs::UniqueFd access_test(::open("FILEAREA.CTL", O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_EQ(0, run(filearea_block, "BBS2.CTL"));
  EXPECT_EQ(to_lf(kGames3), read_file_bytes("BBS2.CTL"));
  EXPECT_EQ("", read_file_bytes("FILEAREA.CTL"));

  area_.name = "TOOLS";
  ASSERT_EQ(0, run(filearea_block));
  area_.name = "MORE";
  ASSERT_EQ(0, run(filearea_block));
  // Two blocks in a row stay separated by exactly the one empty line of the first.
  std::string tools = kGames3, more = kGames3;
  tools.replace(9, 5, "TOOLS");
  more.replace(9, 5, "MORE");
  EXPECT_EQ(to_lf(tools + more), read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(to_lf(kGames3), read_file_bytes("BBS2.CTL"));
}

TEST_F(BlockWriterTest, LongPathLinesAreWrittenWhole) {
  // A 200-character file-base path joined to a 200-character directory passes 255 characters;
  // a cut line would point Maximus at a directory that does not exist.
  settings_.add_fb_path = true;
  settings_.filebase_path = "/" + std::string(199, 'f');
  area_.download = std::string(200, 'd');
  area_.desc = std::string(255, 'x');
  ASSERT_EQ(0, run(filearea_block));
  const std::string bytes = read_file_bytes("FILEAREA.CTL");
  EXPECT_NE(std::string::npos,
            bytes.find("\n    Download  " + settings_.filebase_path + area_.download + "\n"));
  EXPECT_NE(std::string::npos, bytes.find("\n    Desc      " + std::string(255, 'x') + "\n"));
}

TEST_F(BlockWriterTest, MissingDirectoryEndsByTheFileErrorRule) {
  EXPECT_EQ(3, run(area_block, "nowhere/FILEAREA.CTL"));
  EXPECT_EQ(3, run(filearea_block, "nowhere/FILEAREA.CTL"));
}

// A disk that fills up in the middle of a block: the control file stays byte for byte what it
// held (its 0x1A mark included), so Maximus never meets half an area. The file-size limit stands
// in for the full disk.
TEST_F(BlockWriterTest, FullDiskInTheMiddleOfABlockLeavesTheOldFile) {
  const std::string old = "FileArea OLD\r\n    Desc      old\r\nEnd FileArea\r\n\r\n\x1a";
  write_file_bytes("FILEAREA.CTL", old);
  rlimit saved{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = old.size() + 40;  // room for the first line of the block, not the rest
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
  const int error = run(filearea_block);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(101, error);
  EXPECT_EQ(old, read_file_bytes("FILEAREA.CTL"));
}

}  // namespace
}  // namespace areas::ctl
