/*
 * Runs run_verify on control files and configurations, comparing standard output, standard error
 * and exit code as strings captured through run_captured. A table gives one kind of problem per
 * case, in 3.xx and 2.xx control files. Further tests cover code page 437 text shown as UTF-8,
 * escaped control characters in names and paths, unreadable files and exit code 2, and the file
 * list taken from a configuration. They also cover the message every plain mode gives without a
 * configuration, the quoted file name in the CR LF fix, and a journal of an unfinished write that
 * /verify reports but leaves alone. Each test works in a TempDir of its own and writes its files
 * under short relative names.
 */
#include "shell/verify_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/fs/journal.h"
#include "base/fs/journal_key.h"
#include "base/fs/site.h"
#include "base/test/temp_dir.h"
#include "shell/command_line.h"
#include "shell/plain_run.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

// The same capture of run_verify's two outputs and its exit code that the areas.toml tests use.
PlainResult verify(const std::vector<std::string>& args) { return run_captured(run_verify, args); }

// Each control file with the lines /verify prints for it and its exit code.
TEST(Verify, ReportsWhatMaximusWouldReadWrongly) {
  // Each case holds a name for the trace, the control file's bytes, the problem lines printed
  // before the summary, and the exit code; in this table the code is 0 exactly when the list is
  // empty.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> out;
    int exit_code;
  } kCases[] = {
      // NOLINTBEGIN(bugprone-suspicious-missing-comma)
      // The messages are long: several are split across lines, without a comma between.
      {"a clean 3.xx file with nested divisions",
       lf({"% areas",
           "FileDivisionBegin games Demo games.bbs Games",
           "FileArea dos",
           "  ACS Demo",
           "  Download /g/dos/",
           "  Desc DOS games",
           "End FileArea",
           "FileDivisionBegin old Demo . Old games",
           "FileArea dos",
           "  Download /g/old/",
           "End FileArea",
           "FileDivisionEnd",
           "FileDivisionEnd",
           "FileArea dos",
           "Download /dos/",
           "  FileList /l ",
           "  Upload /u",
           "  Barricade FILE dos.bar",
           "  Type Slow cd NoNew",
           "  MenuName FILE DOSFILE",
           "  Override FILE File_Download Sysop D",
           "  Override FILE file_upload Normal",
           "  App a",
           "  Application x",
           "  Description d",
           "End FileArea"}),
       {},
       0},
      {"a clean 2.xx file",
       lf({"Area Games", "  FileAccess   Demo", "  FileInfo     Games", "  Whatever the statements",
           "End Area", "", "Area Tools", "End Area"}),
       {},
       0},
      {"CR LF line ends, once",
       "FileArea a\r\nDownload /a\r\nEnd FileArea\r\n",
       {"ctl:1: CR LF line ends: Maximus for Linux reads each CR as part of its line - fix: sed -i "
        "'s/\\r$//' ctl"},
       1},
      {"an end-of-file mark at the end",
       "FileArea a\nDownload /a\nEnd FileArea\n\x1A",
       {"ctl:4: end-of-file mark 0x1A: Maximus for Linux reads it as a statement - remove it"},
       1},
      {"names Maximus refuses or reads otherwise",
       lf({"FileDivisionBegin g.x Demo . G", "FileArea a.b", "Download /a", "End", "FileArea c%d",
           "Download /c", "End", "FileArea old games", "Download /o", "End", "FileArea", "End",
           "FileDivisionEnd"}),
       {"ctl:1: division name \"g.x\" holds \".\", which Maximus refuses",
        "ctl:2: area name \"a.b\" holds \".\", which Maximus refuses - in a division it adds "
        "\"g.x.\" itself",
        "ctl:5: area name \"c%d\" holds \"%\" or \";\": Maximus cuts the line there",
        "ctl:8: area name \"old games\" is more than one word: Maximus takes \"old\"",
        "ctl:11: \"FileArea\" without a name"},
       1},
      {"\"%\" and \";\" in statement lines",
       lf({"FileArea a", "  Desc 50% off", "  Download /a;b", "  ; a comment is fine", "End"}),
       {"ctl:2: \"Desc\" line holds \"%\" or \";\": Maximus reads it only up to there",
        "ctl:3: \"Download\" line holds \"%\" or \";\": Maximus reads it only up to there"},
       1},
      {"lines longer than Maximus reads",
       lf({"%" + std::string(253, 'x'), "%" + std::string(254, 'x'), "FileArea a", "Download /a",
           "Desc " + std::string(114, 'd'), "Desc " + std::string(115, 'd'), "End"}),
       {"ctl:2: line of 255 characters: Maximus reads 254 and the rest as a line of its own",
        "ctl:6: line of 120 characters: Maximus reads 119 inside an area and the rest as a line of "
        "its own"},
       1},
      {"unknown statements",
       lf({"FileAreas x", "FileArea a", "  Dowload /a", "  Download /a", "FileArea b",
           "End FileArea"}),
       {"ctl:1: unknown statement \"FileAreas\" outside an area",
        "ctl:3: unknown statement \"Dowload\" in the area of line 2",
        "ctl:5: \"FileArea\" inside the area of line 2: is its \"End FileArea\" missing?"},
       1},
      {"blocks and divisions left open or closed twice",
       lf({"End FileArea", "FileDivisionEnd", "FileDivisionBegin games Demo . G", "FileArea a",
           "Download /a"}),
       {"ctl:1: \"End FileArea\" with no area open",
        "ctl:2: \"FileDivisionEnd\" with no division open",
        "ctl:4: area \"a\" is not closed: \"End FileArea\" missing",
        "ctl:3: division \"games\" is not closed: \"FileDivisionEnd\" missing"},
       1},
      {"statement arguments as Maximus's compiler checks them",
       lf({"FileArea a", "  Download /a", "  Override FILE Download Sysop",
           "  Override FILE xyzzy Sysop", "  Override FILE file_kill", "  Override FILE",
           "  Override", "  Override FILE remove Sysop ; file_kill", "  Type Slow Bogus cd Hidden2",
           "  Barricade FILE", "  Barricade", "  MenuName FILE", "End FileArea"}),
       {"ctl:3: menu option \"Download\" of \"Override\" is unknown to Maximus - did you mean "
        "\"file_download\"?",
        "ctl:4: menu option \"xyzzy\" of \"Override\" is unknown to Maximus",
        "ctl:5: \"Override\" without its <acs>: Maximus reads \"Override <menu> <option> <acs> "
        "[letter]\"",
        "ctl:6: \"Override\" without its <option>: Maximus reads \"Override <menu> <option> <acs> "
        "[letter]\"",
        "ctl:7: \"Override\" without its <menu>: Maximus reads \"Override <menu> <option> <acs> "
        "[letter]\"",
        "ctl:8: \"Override\" line holds \"%\" or \";\": Maximus reads it only up to there",
        "ctl:8: menu option \"remove\" of \"Override\" is unknown to Maximus",
        "ctl:9: area type \"Bogus\" is unknown to Maximus: \"Type\" takes Slow, Staged, NoNew, CD, "
        "Hidden, "
        "DateAuto, DateManual, DateList, FreeTime, FreeSize, FreeBytes, Free, NoIndex",
        "ctl:9: area type \"Hidden2\" is unknown to Maximus: \"Type\" takes Slow, Staged, NoNew, "
        "CD, Hidden, "
        "DateAuto, DateManual, DateList, FreeTime, FreeSize, FreeBytes, Free, NoIndex",
        "ctl:10: \"Barricade\" without its <file>: Maximus reads \"Barricade <menu> <file>\"",
        "ctl:11: \"Barricade\" without its <menu>: Maximus reads \"Barricade <menu> <file>\"",
        "ctl:12: \"MenuName\" without its <name>: Maximus reads \"MenuName <menu> <name>\""},
       1},
      // A 2.xx file has other statements: the arguments of these are not its concern.
      {"arguments in a 2.xx file",
       lf({"Area a", "  Override FILE Download", "  Type Bogus", "End Area"}),
       {},
       0},
      {"an area without Download",
       lf({"FileArea a", "  Desc nothing to get", "End FileArea"}),
       {"ctl:1: area \"a\" has no \"Download\" line"},
       1},
      {"one full name twice, in other case and in a division",
       lf({"FileArea Games", "Download /g", "End", "FileArea games", "Download /g2", "End",
           "FileDivisionBegin g Demo . G", "FileArea dos", "Download /d", "End", "FileDivisionEnd",
           "FileArea G.DOS", "Download /d2", "End"}),
       {"ctl:4: area \"games\" again: the BBS finds only the one of line 1",
        "ctl:12: area name \"G.DOS\" holds \".\", which Maximus refuses",
        "ctl:12: area \"G.DOS\" again: the BBS finds only the one of line 8"},
       1},
      // 2.xx files get only the checks that do not depend on the 3.xx statements and divisions.
      {"a 2.xx file with problems",
       lf({"Area a.b", "  FileInfo 10%", "Area c", "End Area", "Area C", "End Area",
           "  " + std::string(118, 'x'), "Area d"}),
       {"ctl:1: area name \"a.b\" holds \".\", which Maximus refuses",
        "ctl:2: \"FileInfo\" line holds \"%\" or \";\": Maximus reads it only up to there",
        "ctl:1: area \"a.b\" is not closed: \"End Area\" missing",
        "ctl:5: area \"C\" again: the BBS finds only the one of line 3",
        "ctl:8: area \"d\" is not closed: \"End Area\" missing"},
       1},
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  for (const auto& c : kCases) {
    // Puts the case's name into any failure, since every case is checked by the same lines below.
    SCOPED_TRACE(c.what);
    base::TempDir dir;
    // Every file is called ctl, so each message starts with "ctl:LINE:" and the CR LF fix names
    // ctl bare, as a name without blanks needs no quotes.
    base::write_file_bytes("ctl", c.bytes);
    const PlainResult r = verify({"/verify", "ctl"});
    EXPECT_EQ(one_file_report(c.out), r.out);
    // None of these files is unreadable, so standard error stays empty and the exit code depends
    // on problems alone.
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.exit_code, r.exit_code);
  }
}

// Names are code page 437 in the file and UTF-8 on the sysop's terminal.
TEST(Verify, TextIsShownAsUtf8) {
  base::TempDir dir;
  // In code page 437, \x81 is the ü the expected message shows, printed as UTF-8; the area has a
  // Download line and a bare End closes it.
  base::write_file_bytes("ctl", "FileArea Gr\x81n.x\nDownload /g\nEnd\n");
  // After conversion the name still holds ".", so the refused dot is the only problem and the
  // summary counts one.
  EXPECT_EQ(lf({"ctl:1: area name \"Grün.x\" holds \".\", which Maximus refuses",
                "1 control file checked, 1 problem found."}),
            verify({"/verify", "ctl"}).out);
}

// Names from the file and the paths given are shown with their control characters as hex, so
// that the terminal /verify prints to never acts on them.
TEST(Verify, ControlCharactersAreShownEscaped) {
  base::TempDir dir;
  // The file name and the area name each hold ESC (\x1b); the area name runs to the end of its
  // line and so carries "[31mred" too.
  base::write_file_bytes("ev\x1bil.ctl", "FileArea a\x1b[31mred\nEnd FileArea\n");
  // The second path does not exist and holds BEL (\a), so an escaped path shows up on err as well
  // as on out.
  const PlainResult r = verify({"/verify", "ev\x1bil.ctl", "gone\a.ctl"});
  // ESC is shown as \x1b in both the path and the area name; the file that cannot be read is still
  // counted among the two control files checked.
  EXPECT_EQ(lf({"ev\\x1bil.ctl:1: area \"a\\x1b[31mred\" has no \"Download\" line",
                "2 control files checked, 1 problem found, 1 file not readable."}),
            r.out);
  // The reason is the system's error text for a missing file; the path is escaped on err just as
  // on out.
  EXPECT_EQ("gone\\x07.ctl: cannot be read (No such file or directory)\n", r.err);
}

// A file that cannot be read is said on standard error and wins over the problems of the others.
TEST(Verify, UnreadableFileGivesExitCodeTwo) {
  base::TempDir dir;
  // An area that is never closed is a problem found in a readable file, not a read failure.
  base::write_file_bytes("bad", "FileArea a\n");
  // A directory named as a file cannot be read either, and its reason differs from that of a
  // missing path.
  std::filesystem::create_directory("a directory");
  const PlainResult r = verify({"/verify", "missing", "bad", "a directory"});
  // run_verify tests tally.unreadable before tally.problems, so the problem in bad does not lower
  // the code to 1.
  EXPECT_EQ(2, r.exit_code);
  EXPECT_EQ(lf({"missing: cannot be read (No such file or directory)",
                "a directory: cannot be read (Is a directory)"}),
            r.err);
  // All three named files count as control files checked, read or not, because verify_file counts
  // a file before it tries to read it.
  EXPECT_EQ(lf({"bad:1: area \"a\" is not closed: \"End FileArea\" missing",
                "3 control files checked, 1 problem found, 2 files not readable."}),
            r.out);
}

// Without file names the configuration names the control files, found through BBSPATH as the
// editor finds them; VERSION 2 reads them as 2.xx files; each file is checked once.
TEST(Verify, ConfigurationNamesTheFiles) {
  base::TempDir dir;
  std::filesystem::create_directory("bbs");
  // BBSPATH bbs/ puts each OUTPUT_FILE name under bbs/; A.CTL is named twice and entry 4 names no
  // file, so configured_files keeps two files, skipping a path it has already seen and any entry
  // with an empty file.
  const std::string config = lf({"NAME Sysop", "BBSPATH bbs/", "VERSION 2", "OUTPUT_FILE 1 A.CTL",
                                 "OUTPUT_FILE 2 B.CTL", "OUTPUT_FILE 3 A.CTL", "OUTPUT_FILE 4"});
  // The same text goes under the default name tavr.cfg and under my.cfg, for the two ways of
  // naming the configuration in the loop below.
  base::write_file_bytes("tavr.cfg", config);
  base::write_file_bytes("my.cfg", config);
  // "FileDivisionBegin" means nothing to 2.xx, so only the duplicate counts.
  base::write_file_bytes(
      "bbs/A.CTL", lf({"FileDivisionBegin x", "Area one", "End Area", "Area ONE", "End Area"}));
  base::write_file_bytes("bbs/B.CTL", lf({"Area two", "End Area"}));
  const std::string want =
      lf({"bbs/A.CTL:4: area \"ONE\" again: the BBS finds only the one of line 2",
          "2 control files checked, 1 problem found."});
  // run_verify takes the configured route when there is no argument after the first or when the
  // only one is accepted by names_config_file; it never looks at args[0], so "-Verify" here
  // changes nothing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/verify"}, std::vector<std::string>{"-Verify", "/cfg=my.cfg"}}) {
    // The last argument tells the two runs apart in a failure.
    SCOPED_TRACE(args.back());
    const PlainResult r = verify(args);
    EXPECT_EQ(want, r.out);
    EXPECT_EQ(1, r.exit_code);
  }

  // With tavr.cfg gone, configured_files reports it missing; run_verify then returns 2 through
  // report_no_config before printing any summary, so out stays empty.
  std::filesystem::remove("tavr.cfg");
  const PlainResult missing = verify({"/verify"});
  EXPECT_EQ(2, missing.exit_code);
  EXPECT_EQ("", missing.out);
  EXPECT_EQ(
      "tavr.cfg: no configuration file - \"tavrin /i\" makes one, \"/cfg=FILE\" names another\n",
      missing.err);
}

// Without its configuration every plain mode that needs one says it in the same words on
// standard error, with what to do, and ends with exit code 2.
TEST(PlainModes, SayTheSameWithoutAConfiguration) {
  base::TempDir dir;
  std::filesystem::create_directory("files");
  // The inputs that /scan and /import are given exist, so the configuration file is the only thing
  // absent in each run.
  base::write_file_bytes("areas.csv", "name,desc,download\na,A,/a/\n");
  const struct {
    std::vector<std::string> args;
    const char* config;
  } kModes[] = {
      {{"/verify"}, "tavr.cfg"},
      {{"/scan", "files"}, "tavr.cfg"},
      {{"/import", "areas.csv"}, "tavr.cfg"},
      {{"/verify", "/cfg=my.cfg"}, "my.cfg"},
      {{"/scan", "files", "/cfg=my.cfg"}, "my.cfg"},
      {{"/import", "areas.csv", "/cfg=my.cfg"}, "my.cfg"},
  };
  for (const auto& m : kModes) {
    SCOPED_TRACE(m.args.front() + " " + m.config);
    std::ostringstream out, err;
    // Unlike the other tests, these runs go through parse_command_line and run_plain instead of
    // calling run_verify directly, so each mode is reached from its command line.
    EXPECT_EQ(2, run_plain(parse_command_line(m.args), out, err));
    EXPECT_EQ("", out.str());
    // The file named is the configuration each run looked for: tavr.cfg without /cfg=, my.cfg with
    // it.
    EXPECT_EQ(std::string(m.config) +
                  ": no configuration file - \"tavrin /i\" makes one, \"/cfg=FILE\" names "
                  "another\n",
              err.str());
  }
}

// The fix for CR LF line ends is a command the sysop can paste, whatever the file is called.
TEST(Verify, FixNamesTheFileAsAShellWord) {
  base::TempDir dir;
  // A name with a blank: the expected sed command puts it in single quotes so it pastes as one
  // shell word, while the bare name ctl in the table needs none.
  base::write_file_bytes("my areas.ctl", "FileArea a\r\nDownload /a\r\nEnd\r\n");
  EXPECT_EQ(lf({"my areas.ctl:1: CR LF line ends: Maximus for Linux reads each CR as part of its "
                "line - fix: "
                "sed -i 's/\\r$//' 'my areas.ctl'",
                "1 control file checked, 1 problem found."}),
            verify({"/verify", "my areas.ctl"}).out);
}

// A write that a killed run left unfinished: /verify is a check and changes nothing, not even
// to finish it; it names the write and who will finish it, and the half-written file is not read.
TEST(Verify, UnfinishedWriteIsNamedAndLeftToTheRunThatFinishesIt) {
  base::TempDir dir;
  // The file on disk holds area a, and the journal below carries area b as the data still to be
  // written.
  const std::string ctl = lf({"FileArea a", "    Download  /a/", "End FileArea"});
  base::write_file_bytes("ctl", ctl);
  struct stat st {};
  ASSERT_EQ(0, ::stat("ctl", &st));
  base::fs::Journal journal;
  base::fs::JournalEntry e;
  // The entry records the file by its absolute path, device, inode and size as stat finds them
  // now, and both from and old_size take that size.
  e.path = std::filesystem::current_path().string() + "/ctl";
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  e.from = e.old_size = st.st_size;
  e.data = lf({"FileArea b", "    Download  /b/", "End FileArea"});
  journal.entries.push_back(e);
  // The journal is encoded with journal_key() and written next to the file as ctl.tavr-journal,
  // the path the message below names.
  const std::string sealed = base::fs::encode_journal(journal, base::fs::journal_key());
  base::write_file_bytes("ctl.tavr-journal", sealed);
  ASSERT_EQ(0, ::chmod("ctl.tavr-journal", 0600));

  // verify_file finds the pending write before any reading, counts it as one problem and returns,
  // so the exit code is 1 and the ctl is not read at all.
  const PlainResult named = verify({"/verify", "ctl"});
  EXPECT_EQ(1, named.exit_code);
  // Only the first output line is compared, as the summary follows it; the user named is the
  // process's effective user, taken from geteuid.
  EXPECT_EQ("ctl: a write of Tavrin was interrupted here and is not finished (" +
                std::filesystem::current_path().string() +
                "/ctl.tavr-journal): the next run of the area editor or of tavrin /import as " +
                base::fs::user_named(::geteuid()) + " finishes it",
            named.out.substr(0, named.out.find('\n')));
  // Both files are still byte for byte what was written: the journal's data for area b was not
  // applied and the journal itself was not removed.
  EXPECT_EQ(ctl, base::read_file_bytes("ctl"));
  EXPECT_EQ(sealed, base::read_file_bytes("ctl.tavr-journal"));
}

}  // namespace
}  // namespace shell
