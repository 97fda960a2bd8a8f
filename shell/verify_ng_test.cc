/*
 * Runs run_verify on areas.toml files written into a fresh temporary directory and compares its
 * standard output, standard error and exit code, all captured as strings. The helpers build
 * division and area tables line by line with LF ends, so each expected message can name the line
 * number the tables produce. The table test checks one construct per case against the single-file
 * report that one_file_report builds. The other tests cover the sys_path taken from an
 * installation's config/maximus.toml, the summary that counts files by kind, and the cap on named
 * problems together with the refusal of a file over the size limit.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "areas/ng/tables.h"
#include "base/test/temp_dir.h"
#include "shell/test/editor_test_support.h"
#include "shell/verify_run.h"

// /verify on the areas.toml of Maximus NG: one file per thing the BBS reads otherwise than
// TOML 1.0, refuses, drops, cuts or fails on.

namespace shell {
namespace {

// run_captured hands run_verify two string streams, so each test gets the exit code and both
// outputs back as plain values.
PlainResult verify(const std::vector<std::string>& args) { return run_captured(run_verify, args); }

// A division table and an area table, as the BBS's own editor writes them.
std::string division(const std::string& key) {
  return lf({"[[division]]", "name = \"" + key + "\"", "key = \"" + key + "\"",
             "description = \"Games\"", "acs = \"Demoted\"", "display_file = \"\"", "level = 0",
             ""});
}
std::string area(const std::string& name, const std::string& division,
                 const std::string& download_line, const std::string& types_line = "types = []",
                 const std::string& desc = "Some files") {
  return lf({"[[area]]", "name = \"" + name + "\"", "description = \"" + desc + "\"",
             "acs = \"Demoted\"", "menu = \"\"", "division = \"" + division + "\"", download_line,
             "upload = \"\"", "filelist = \"\"", "barricade = \"\"", types_line, ""});
}

// The area's text with `upload` in place of its empty upload path.
std::string upload_of(std::string area_text, const std::string& upload) {
  // area always writes this exact line once, so find locates it and only that line changes; the
  // area keeps its twelve lines and its line numbers.
  const std::string empty = "upload = \"\"";
  return area_text.replace(area_text.find(empty), empty.size(), "upload = \"" + upload + "\"");
}

TEST(VerifyNg, ReportsEachConstructAndRuleWithItsLine) {
  // Three areas: one in games, one whose division "UTIL" differs in case from the key util, and
  // one at top level with an empty division; because the clean case expects no problem, a division
  // named in another case than its key, and an empty division, both count as correct.
  const std::string clean =
      division("games") + division("util") + area("dos", "games", "download = \"/srv/dos\"") +
      area("arc", "UTIL", "download = \"files/arc\"", "types = [\"CD\", \"slow\"]") +
      area("news", "", "download = \"/srv/news\"");
  // Each case holds a name for the trace, the whole file's bytes, and the problem lines /verify
  // should print before its summary; an empty list also stands for exit code 0.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> out;
  } kCases[] = {
      {"a clean file with two divisions", clean, {}},
      {"a Windows path in a basic string",
       division("games") + area("dos", "games", "download = \"C:\\files\\games\""),
       {"areas.toml:15: column 12: download \"C:\\files\\games\" reads as \"C:\\x0cilesgames\": a "
        "Windows path? "
        "Write each \"\\\" as \"\\\\\", or use \"/\"",
        "areas.toml:15: column 12: download \"C:\\x0cilesgames\" has a drive letter: the BBS on "
        "Linux joins it to its sys_path and looks in \"/var/max/C:\\x0cilesgames\" - write the "
        "Linux path",
        "areas.toml:15: column 22: TOML 1.0 refuses the file: Error while parsing string: unknown "
        "escape sequence '\\g'"}},
      {"a \\u escape",
       division("games") +
           area("dos", "games", "download = \"/srv/dos\"", "types = [\"\\u0043D\"]"),
       {"areas.toml:19: column 10: type \"u0043D\": the BBS knows Slow, Staged, NoNew and CD, and "
        "ignores it",
        "areas.toml:19: column 11: \"\\u0043\": the BBS knows no \"\\u\" or \"\\U\" and reads "
        "\"u0043\" - write the "
        "character itself (UTF-8)"}},
      {"a literal string",
       division("games") + area("dos", "games", "download = '/srv/dos'"),
       {"areas.toml:15: column 12: literal string ('...'): the BBS refuses the whole file - write "
        "it in double quotes, "
        "each \"\\\" as \"\\\\\""}},
      {"a multi-line array",
       division("games") +
           area("dos", "games", "download = \"/srv/dos\"", "types = [\n  \"CD\",\n]"),
       {"areas.toml:19: column 9: array over several lines: the BBS refuses the whole file - write "
        "it on one line"}},
      {"a quoted key",
       division("games") + area("dos", "games", "\"download\" = \"/srv/dos\""),
       {"areas.toml:9: area without download: the BBS offers the whole sys_path \"/var/max\" for "
        "download",
        "areas.toml:15: column 1: quoted key \"download\": the BBS keeps the quotes and so ignores "
        "it - write it without"}},
      {"a byte-order mark",
       "\xEF\xBB\xBF# areas\n" + clean,
       {"areas.toml:1: byte-order mark at the start: the BBS refuses the whole file - save it as "
        "UTF-8 without BOM"}},
      {"a line over 4095 bytes",
       "# " + std::string(4094, 'x') + "\n" + clean,
       {"areas.toml:1: line of 4096 bytes: over 4095, the BBS refuses the whole file"}},
      {"an unknown division key",
       division("games") + division("util") + area("dos", "gmes", "download = \"/srv/dos\""),
       {"areas.toml:17: area \"dos\": division \"gmes\" is no division key (keys: games, util) - "
        "the BBS drops the area"}},
      {"an empty division key",
       division("") + area("dos", "", "download = \"/srv/dos\""),
       {"areas.toml:1: division with an empty key: it collects every top-level area too, so they "
        "are there twice"}},
      {"a missing download",
       division("games") + area("dos", "games", "note = \"no download\""),
       {"areas.toml:9: area without download: the BBS offers the whole sys_path \"/var/max\" for "
        "download"}},
      {"types as a string",
       division("games") + area("dos", "games", "download = \"/srv/dos\"", "types = \"CD\""),
       {"areas.toml:19: column 9: types is no array: the BBS ignores it - write [\"CD\"]"}},
      // 1 + acs 8 + "games.dos" 10 + "/srv/dos" 9 + menu 1 + barricade 1, and the empty upload
      // and filelist 10 each: the BBS stores its sys_path there ("/var/max/") = 50, so a
      // description of 910 bytes makes 961.
      {"a 960-byte record",
       division("games") +
           area("dos", "games", "download = \"/srv/dos\"", "types = []", std::string(909, 'd')),
       {}},
      // On Linux the BBS joins it to its sys_path, where no such directory is.
      {"a drive letter",
       division("games") + area("dos", "games", "download = \"C:/files/games\""),
       {"areas.toml:15: column 12: download \"C:/files/games\" has a drive letter: the BBS on "
        "Linux "
        "joins it to its sys_path and looks in \"/var/max/C:/files/games\" - write the Linux "
        "path"}},
      {"a drive letter in the upload path",
       division("games") + upload_of(area("dos", "games", "download = \"/srv/dos\""), "D:/up"),
       {"areas.toml:16: column 10: upload \"D:/up\" has a drive letter: the BBS on Linux joins it "
        "to its sys_path and looks in \"/var/max/D:/up\" - write the Linux path"}},
      {"a 961-byte record",
       division("games") +
           area("dos", "games", "download = \"/srv/dos\"", "types = []", std::string(910, 'd')),
       {"areas.toml:9: area \"games.dos\": its record has 961 bytes, the BBS takes at most 960 - "
        "the whole file-area "
        "database fails"}},
      {"one full name twice, in other case",
       division("games") + area("dos", "games", "download = \"/srv/dos\"") +
           area("DOS", "Games", "download = \"/srv/dos2\"") +
           area("games.Dos", "", "download = \"/srv/dos3\""),
       {"areas.toml:21: area \"games.DOS\" again: the BBS finds only the one of line 9",
        "areas.toml:33: area \"games.Dos\" again: the BBS finds only the one of line 9"}},
  };
  // Every case gets a TempDir of its own, so the areas.toml written for one case is never read by
  // the next.
  for (const auto& c : kCases) {
    // Puts the case's name into any failure message, since the loop would otherwise report only
    // these shared lines.
    SCOPED_TRACE(c.what);
    base::TempDir dir;
    base::write_file_bytes("areas.toml", c.bytes);
    const PlainResult r = verify({"/verify", "areas.toml"});
    // The expected output is the problem lines followed by the summary, with "areas.toml file" as
    // the kind, because files_checked counts areas.toml files apart from control files.
    EXPECT_EQ(one_file_report(c.out, "areas.toml file"), r.out);
    EXPECT_EQ("", r.err);
    // Problems alone give exit code 1; 2 is kept for a file that cannot be read, and none of these
    // cases has one, as err must stay empty.
    EXPECT_EQ(c.out.empty() ? 0 : 1, r.exit_code);
  }
}

// A relative path is joined to the installation's sys_path: the one of config/maximus.toml when the
// file lies in an installation, "/var/max" (as the BBS ships) otherwise.
TEST(VerifyNg, JoinsRelativePathsToTheInstallationsSysPath) {
  base::TempDir dir;
  // The file lies under bbs/config/areas/file; until bbs/config/maximus.toml is written below, it
  // is checked against the default "/var/max".
  std::filesystem::create_directories("bbs/config/areas/file");
  const std::string path = "bbs/config/areas/file/areas.toml";
  // "/opt/maximus-ng/" and 104 bytes make 120, "/var/max/" and 104 bytes 113.
  const std::string relative = "files/" + std::string(98, 'r');
  // "up/" and 101 bytes make 104 too, so the upload reaches the same 120 and 113 as the download.
  const std::string upload = "up/" + std::string(101, 'u');
  std::string arc = area("arc", "games", "download = \"/srv/arc\"");
  arc.replace(arc.find("upload = \"\""), 11, "upload = \"" + upload + "\"");
  base::write_file_bytes(
      path, division("games") + area("dos", "games", "download = \"" + relative + "\"") + arc);
  // The two messages share their byte count but not their outcome: a download over the limit fails
  // the whole database, while an upload over it is left empty.
  const std::string want_problems = "bbs/config/areas/file/areas.toml:15: column 12: download \"" +
                                    relative +
                                    "\" joined to the sys_path \"/opt/maximus-ng\" has 120 bytes, "
                                    "more than 119 - the whole file-area database fails\n"
                                    "bbs/config/areas/file/areas.toml:28: column 10: upload \"" +
                                    upload +
                                    "\" joined to the sys_path \"/opt/maximus-ng\" has 120 bytes, "
                                    "more than 119 - the BBS leaves it empty\n";

  // Without maximus.toml both paths are joined to "/var/max" and make 113 bytes, within 119, so
  // nothing is found.
  EXPECT_EQ("1 areas.toml file checked, no problems found.\n", verify({"/verify", path}).out);
  // Written after the first check, so the same file is verified once under each sys_path.
  base::write_file_bytes("bbs/config/maximus.toml",
                         "# the installation\n[maximus]\nsys_path = \"/opt/maximus-ng\"\n");
  // Only the sys_path changed since the first run, so both problems come from joining the same two
  // paths to "/opt/maximus-ng".
  const PlainResult r = verify({"/verify", path});
  EXPECT_EQ(want_problems + "1 areas.toml file checked, 2 problems found.\n", r.out);
  EXPECT_EQ(1, r.exit_code);
}

// The summary counts the files by kind: an areas.toml is no control file.
TEST(VerifyNg, SummaryCountsEachKindOfFile) {
  base::TempDir dir;
  base::write_file_bytes("FILEAREA.CTL",
                         lf({"FileArea dos", "  Download /srv/dos/", "End FileArea"}));
  base::write_file_bytes("areas.toml",
                         division("games") + area("dos", "games", "download = \"/d\""));
  base::write_file_bytes("b.toml", division("games") + area("dos", "games", "download = \"/d\""));
  // The arguments name areas.toml before the control file, yet the summary puts control files
  // first, because files_checked orders by kind and not by argument; b.toml is counted with the
  // areas.toml files, so the kind is not taken only from the exact name areas.toml.
  EXPECT_EQ("1 control file and 2 areas.toml files checked, no problems found.\n",
            verify({"/verify", "areas.toml", "FILEAREA.CTL", "b.toml"}).out);
}

// A file of nothing but faults: the first problems are named, the others counted, so that memory
// stays small; the count and the exit code take them all. A file over the size limit is not read.
TEST(VerifyNg, NamesTheFirstProblemsAndRefusesAFileOverTheLimit) {
  base::TempDir dir;
  // Five lines past the cap on named problems, each one a lone "x" that is no table.
  const std::size_t lines = areas::ng::kNgMaxProblems + 5;
  std::string junk;
  for (std::size_t i = 0; i < lines; ++i) junk += "x\n";
  // An empty division puts the area at top level, so the file still ends in one well-formed table
  // after all the junk.
  base::write_file_bytes("areas.toml", junk + area("a", "", "download = \"/a\""));
  const PlainResult r = verify({"/verify", "areas.toml"});
  EXPECT_EQ(1, r.exit_code);
  // A junk line inside the first 10000 problems is named and one past them is not: only the first
  // kNgMaxProblems problems reach the output, and the message below shows that number to be 10000.
  EXPECT_NE(std::string::npos, r.out.find("areas.toml:9999: column 1: \"x\" is no table"));
  EXPECT_EQ(std::string::npos, r.out.find("areas.toml:10003:"));
  // The lines past the first problems, the area's own and TOML's make the others.
  const std::size_t more = r.out.find(" more problems not shown (the first 10000 are)\n");
  ASSERT_NE(std::string::npos, more);
  // rfind goes back from the "more" message to its "areas.toml: " prefix, which is a problem
  // printed without a line number; adding 12, the prefix's length, lands on the count.
  const std::size_t from = r.out.rfind("areas.toml: ", more) + 12;
  const long unkept = std::stol(r.out.substr(from, more - from));
  // At least the five junk lines past the cap go unshown; more may join them, so only a lower
  // bound is checked.
  EXPECT_LE(5, unkept);
  // The summary counts named and unshown problems alike, since verify_ng_file adds `more` to the
  // tally: 10000 plus the unshown count.
  EXPECT_NE(std::string::npos, r.out.find("1 areas.toml file checked, " +
                                          std::to_string(10000 + unkept) + " problems found.\n"));

  // truncate grows the file to one byte over kNgMaxFileSize; the message below gives that as
  // 67108865 bytes, one more than 64 MiB (67108864).
  ASSERT_EQ(0, ::truncate("areas.toml", static_cast<off_t>(areas::ng::kNgMaxFileSize) + 1));
  const PlainResult large = verify({"/verify", "areas.toml"});
  // A file refused for its size counts as unreadable, so run_verify returns 2 and the reason goes
  // to err.
  EXPECT_EQ(2, large.exit_code);
  EXPECT_EQ(
      "areas.toml: cannot be read (67108865 bytes, more than the 64 MiB Tavrin reads of such a "
      "file - not read)\n",
      large.err);
}

}  // namespace
}  // namespace shell
