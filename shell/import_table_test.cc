#include "shell/import_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "base/test/temp_dir.h"
#include "shell/import_run.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

PlainResult import(const std::vector<std::string>& args) { return run_captured(run_import, args); }

// A device or directory is refused before a byte is read: /dev/zero would never end, and the
// old whole-file read grew without bound on it.
TEST(ImportTable, DevicesAndDirectoriesAreRefusedAtOnce) {
  base::TempDir dir;
  ASSERT_EQ(0, mkdir("tables", 0755));
  for (const std::string path : {"/dev/zero", "/dev/null", "tables"}) {
    SCOPED_TRACE(path);
    const ImportTable table = read_import_table(path);
    EXPECT_NE(std::string::npos,
              table.unreadable.find(path == "tables" ? "a directory" : "a device"))
        << table.unreadable;
    EXPECT_TRUE(table.rows.empty());
  }
  write_config();
  base::write_file_bytes("FILEAREA.CTL", "");
  const PlainResult r = import({"/import", "/dev/zero"});
  EXPECT_EQ(2, r.exit_code);
  EXPECT_EQ(
      "/dev/zero: cannot be read (a device, not a table: /import reads a file, a pipe or \"-\" "
      "(standard input))\n",
      r.err);
  EXPECT_EQ("", r.out);
}

// A pipe, named or standard input, is read as it comes: the writer may still be writing.
TEST(ImportTable, ReadsPipesAndStandardInput) {
  base::TempDir dir;
  const std::string csv = "name,desc,download\na,A,/a/\nb,\"B, too\",/b/\n";
  ASSERT_EQ(0, mkfifo("table.fifo", 0600));
  std::thread writer([&] {
    const int fd = ::open("table.fifo", O_WRONLY);
    for (const char c : csv) ASSERT_EQ(1, ::write(fd, &c, 1));  // byte by byte
    ::close(fd);
  });
  const ImportTable from_fifo = read_import_table("table.fifo");
  writer.join();

  int pipe_fds[2];
  ASSERT_EQ(0, ::pipe(pipe_fds));
  ASSERT_EQ(static_cast<ssize_t>(csv.size()), ::write(pipe_fds[1], csv.data(), csv.size()));
  ::close(pipe_fds[1]);
  const ImportTable from_stdin = read_import_table("-", pipe_fds[0]);
  ::close(pipe_fds[0]);

  for (const ImportTable* table : {&from_fifo, &from_stdin}) {
    EXPECT_EQ("", table->unreadable);
    EXPECT_TRUE(table->whole);
    ASSERT_EQ(2u, table->rows.size());
    EXPECT_EQ(3, table->rows[1].line);
    EXPECT_EQ("B, too", table->rows[1].area.desc);
  }
}

// A 100 MB field (a sparse file: the disk holds almost nothing) is refused on the line it starts
// on, with the rows before it checked too, and nothing is written.
TEST(ImportTable, AHugeFieldIsRefusedWithItsLine) {
  base::TempDir dir;
  write_config();
  base::write_file_bytes("FILEAREA.CTL", "");
  base::write_file_bytes("areas.csv", "name,desc,download\nok,Fine,/ok/\nbad,B\n\nbig,\"");
  ASSERT_EQ(0, ::truncate("areas.csv", 100L * 1024 * 1024));
  const PlainResult r = import({"/import", "areas.csv"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(
      "areas.csv:3: 2 fields, the header names 3\n"
      "areas.csv:5: a field longer than 254 characters - no line Maximus reads is that long\n"
      "tavrin /import: 2 problems found, nothing written.\n",
      r.out);
  EXPECT_EQ("", base::read_file_bytes("FILEAREA.CTL"));
}

// The table's name and the values of its rows are shown with their control characters as hex.
TEST(ImportTable, ControlCharactersInReportsAreShownEscaped) {
  base::TempDir dir;
  write_config();
  base::write_file_bytes("FILEAREA.CTL", "");
  base::write_file_bytes("t\x1b.csv", "name,desc,download,file\nx,X,/x/,OTHER\x1b[2J.CTL\n");
  const PlainResult r = import({"/import", "t\x1b.csv"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(
      "t\\x1b.csv:2: file \"OTHER\\x1b[2J.CTL\": no OUTPUT_FILE line of the configuration names "
      "it\n"
      "tavrin /import: 1 problem found, nothing written.\n",
      r.out);
  EXPECT_EQ("t\\x1bno.csv: cannot be read (No such file or directory)\n",
            import({"/import", "t\x1bno.csv"}).err);
}

TEST(ImportTable, FieldsUpToTheLongestLineAndTheirCharacters) {
  base::TempDir dir;
  const struct {
    const char* why;
    std::string desc;
    bool read;
  } kCases[] = {
      {"254 characters", std::string(254, 'd'), true},
      {"254 characters of two bytes each",
       [] {
         std::string s;
         for (int i = 0; i < 254; ++i) s += "\xC3\xB6";
         return s;
       }(),
       true},
      {"255 characters", std::string(255, 'd'), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::write_file_bytes("areas.csv", "name,desc,download\nx," + c.desc + ",/x/\n");
    const ImportTable table = read_import_table("areas.csv");
    EXPECT_EQ(c.read, table.whole);
    EXPECT_EQ(c.read ? 1u : 0u, table.rows.size());
    if (c.read) {
      EXPECT_EQ(254u, table.rows[0].area.desc.size());  // one code page 437 byte each
    }
  }
}

}  // namespace
}  // namespace shell
