#include "shell/import_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/test/temp_dir.h"
#include "base/version.h"
#include "shell/test/editor_test_support.h"

namespace shell {
namespace {

PlainResult import(const std::vector<std::string>& args) { return run_captured(run_import, args); }

const std::string kDivisions = lf({"% demo", "FileDivisionBegin games Demo . Games", "FileArea dos",
                                   "    Download  /g/dos/", "End FileArea", "FileDivisionEnd",
                                   "FileDivisionBegin utils Demo . Utilities", "FileDivisionEnd"});

class ImportTest : public EditorTest {
 protected:
  // The same areas typed into the form one by one, in a directory of their own: the control
  // file, the backup and the log they leave.
  struct Files {
    std::string ctl, backup, log;
  };
  Files typed(const std::vector<std::string>& config, const std::string& ctl,
              const std::vector<std::vector<std::string>>& cycles) {
    EditorRun run;  // in a directory of its own
    EXPECT_EQ(0, run.run_cycles(config, ctl, cycles));
    return {base::read_file_bytes("FILEAREA.CTL"), base::read_file_bytes("tavr.$$$"),
            base::read_file_bytes("tavrin.log")};
  }
};

// The lines of `log`, sorted.
std::vector<std::string> sorted_lines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    lines.push_back(log.substr(at, end - at));
    at = end == std::string::npos ? log.size() : end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// One table, imported, gives byte for byte the control file and the log that the same areas typed
// into the form one by one give; the one backup holds the file as it was before the import. The
// areas of one division keep the table's order, where the form puts each in front of the one
// before: there the areas are typed the other way round (and the log lines differ in order only).
TEST_F(ImportTest, EqualsTheFormOneByOne) {
  const struct {
    const char* what;
    std::vector<std::string> config;
    std::string ctl;
    std::string csv;
    std::vector<std::vector<std::string>> typed;
    bool typed_reversed = false;
  } kCases[] = {
      {"appended",
       {"CHECK_FCTL NO"},
       kDivisions,
       "name,desc,download\nnew,New files,/n/\nold,\"Old, but good\",/o/\n",
       {{"new", "New files", "/n/"}, {"old", "Old, but good", "/o/"}}},
      // Blanks around a name do not count, in the table as in the form.
      {"blanks around a name",
       {"CHECK_FCTL NO"},
       kDivisions,
       "name,desc,download\n  new\t,New files,/n/\nold ,Old files,/o/\n",
       {{"  new\t", "New files", "/n/"}, {"old ", "Old files", "/o/"}}},
      {"appended, \".\" for the top level where every area goes there",
       {"CHECK_FCTL NO"},
       kDivisions,
       "name,desc,download,division\nnew,New files,/n/,.\nold,Old files,/o/,\n",
       {{"new", "New files", "/n/"}, {"old", "Old files", "/o/"}}},
      {"into several divisions, one at the top level, the header in another order",
       {"CHECK_FCTL NO", "FD-SUPPORT YES"},
       kDivisions,
       "division,download,name,desc\ngames,/g/new/,new,New games\nUTIL,/u/zip/,zip,Packers\n"
       "games,/g/old/,old,Old games\n.,/c/,fido,Nodelists\n",
       {{"games", "old", "Old games", "/g/old/"},
        {"UTIL", "zip", "Packers", "/u/zip/"},
        {"games", "new", "New games", "/g/new/"},
        {".", "fido", "Nodelists", "/c/"}},
       true},
      // The table's paths are the ones the BBS gets, with ADD_FB_PATH YES too; the form puts
      // FILEBASE_PATH in front of a relative path only.
      {"a CR LF control file, the paths as the BBS gets them under ADD_FB_PATH YES",
       {"CHECK_FCTL NO", "FD-SUPPORT YES", "ADD_FB_PATH YES"},
       crlf({"FileDivisionBegin games Demo . Games", "FileDivisionEnd"}),
       "name,desc,download,division\r\na,A,D:\\FILES\\a/,games\r\nb,B,D:\\FILES\\b/,games\r\n",
       {{"games", "b", "B", "D:\\FILES\\b/"}, {"games", "a", "A", "D:\\FILES\\a/"}},
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Files want = typed(c.config, c.ctl, c.typed);
    base::TempDir dir;
    write_config(c.config);
    base::write_file_bytes("FILEAREA.CTL", c.ctl);
    base::write_file_bytes("areas.csv", c.csv);
    const PlainResult r = import({"/import", "areas.csv"});
    EXPECT_EQ(0, r.exit_code) << r.out << r.err;
    EXPECT_EQ(want.ctl, base::read_file_bytes("FILEAREA.CTL"));
    if (c.typed_reversed) {
      EXPECT_EQ(sorted_lines(want.log), sorted_lines(base::read_file_bytes("tavrin.log")));
    } else {
      EXPECT_EQ(want.log, base::read_file_bytes("tavrin.log"));
    }
    if (want.backup == "<missing>") {
      EXPECT_EQ("<missing>", base::read_file_bytes("tavr.$$$"));
    } else {
      const std::string end = c.ctl.find('\r') != std::string::npos ? "\r\n" : "\n";
      EXPECT_EQ(c.ctl + end + "%backup-file created by Tavrin " + base::kVersion + end,
                base::read_file_bytes("tavr.$$$"));
    }
    EXPECT_NE(std::string::npos,
              r.out.find(std::to_string(c.typed.size()) + " areas added to FILEAREA.CTL"))
        << r.out;
  }
}

// Each table with the lines /import reports for it: any failing row, and nothing is written.
TEST_F(ImportTest, FailingRowsAreReportedAndNothingIsWritten) {
  const struct {
    const char* what;
    std::vector<std::string> config;
    std::string csv;
    std::vector<std::string> out;
  } kCases[] = {
      {"every check of the form",
       {},
       "name,desc,download\n"
       "games.new,G,/g/\n"
       "old games,O,/o/\n"
       ",Nameless,/n/\n"
       "x,50% off,/x/\n"
       "y,Y,\n"
       "z," +
           std::string(106, 'd') +
           ",/z/\n"
           "dos,Taken,/d/\n",
       {"areas.csv:2: name \"games.new\": no \".\" - Maximus refuses such a name",
        "areas.csv:3: name \"old games\": one word only - Maximus would read \"old\"",
        "areas.csv:4: name: empty - every area needs one",
        "areas.csv:5: description \"50% off\": no \"%\" - Maximus cuts the line there",
        "areas.csv:6: download: empty - every area needs one",
        "areas.csv:7: description: 106 characters, Maximus reads 105"}},
      // The rows take names from each other too; a name is free in the file and still taken.
      {"two rows with one name",
       {},
       "name,desc,download\nfresh,A,/a/\nFRESH,B,/b/\nother,C,/c/\n",
       {"areas.csv:3: name \"FRESH\": also the name of the row on line 2"}},
      {"a name taken in the division the row goes to",
       {"FD-SUPPORT YES"},
       "name,desc,download,division\ndos,D,/d/,games\ndos,D,/d2/,utils\n",
       {"areas.csv:2: name \"games.dos\": already an area (FILEAREA.CTL, line 3)"}},
      {"a division without division support, none with it",
       {},
       "name,desc,download,division\na,A,/a/,games\n",
       {"areas.csv:2: division \"games\": areas are appended here (FD-SUPPORT NO or VERSION 2) - "
        "leave it "
        "empty"}},
      {"no division with division support",
       {"FD-SUPPORT YES"},
       "name,desc,download\na,A,/a/\n",
       {"areas.csv:2: division: empty - \".\" for the top level, or games, utils"}},
      {"divisions the control file does not have",
       {"FD-SUPPORT YES"},
       "name,desc,download,division\na,A,/a/,comms\nb,B,/b/,games\nc,C,/c/,\n",
       {"areas.csv:2: division \"comms\": not in FILEAREA.CTL, which has games, utils",
        "areas.csv:4: division: empty - \".\" for the top level, or games, utils"}},
      {"a character without a code page 437 form",
       {},
       "name,desc,download\neuro,Price in \xE2\x82\xAC,/e/\n",
       {"areas.csv:2: desc: U+20AC has no code page 437 form"}},
      {"bytes that are no UTF-8",
       {},
       "name,desc,download\nlatin,Sch\xF6ne Spiele,/l/\n",
       {"areas.csv:2: desc: bytes that are no UTF-8 - save the table as UTF-8"}},
      {"a line end inside a description",
       {},
       "name,desc,download\nnl,\"two\nlines\",/n/\n",
       {"areas.csv:2: desc: a control character (\\x0a) - Maximus reads none"}},
      {"a control file no entry names",
       {},
       "name,desc,download,file\na,A,/a/,OTHER.CTL\n",
       {"areas.csv:2: file \"OTHER.CTL\": no OUTPUT_FILE line of the configuration names it"}},
      {"fields missing in a row",
       {},
       "name,desc,download\na,A\n",
       {"areas.csv:2: 2 fields, the header names 3"}},
      {"a header without download, and a column nobody knows",
       {},
       "name,desc,dl\na,A,/a/\n",
       {"areas.csv:1: unknown column \"dl\" (known: name, desc, download, division, acs, upload, "
        "filelist, file, types, barricade, menu, override, app, division_desc, division_acs, "
        "division_display, kind)",
        "areas.csv:1: no column \"download\""}},
      {"a table saved with \";\" between its columns, said once",
       {},
       "name;desc;download\na;A;/a/\nb;B;/b/\n",
       {"areas.csv:1: columns separated by \";\" - /import reads them separated by commas "
        "(name,desc,download ...)"}},
      {"a table with tabs, where a comma in a value makes two fields",
       {},
       "Name\tdesc\tdownload,x\na\tA, too\t/a/\n",
       {"areas.csv:1: columns separated by tabs - /import reads them separated by commas "
        "(name,desc,download ...)"}},
      {"a row of one field",
       {},
       "name,desc,download\na\n",
       {"areas.csv:2: 1 field, the header names 3"}},
      {"a quote never closed",
       {},
       "name,desc,download\na,\"A,/a/\n",
       {"areas.csv:2: a quoted field is not closed"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    base::TempDir dir;
    write_config(c.config);
    base::write_file_bytes("FILEAREA.CTL", kDivisions);
    base::write_file_bytes("areas.csv", c.csv);
    const PlainResult r = import({"/import", "areas.csv"});
    EXPECT_EQ(1, r.exit_code);
    std::string want;
    for (const std::string& l : c.out) want += l + "\n";
    want += "tavrin /import: " + std::to_string(c.out.size()) +
            (c.out.size() == 1 ? " problem" : " problems") + " found, nothing written.\n";
    EXPECT_EQ(want, r.out);
    EXPECT_EQ(kDivisions, base::read_file_bytes("FILEAREA.CTL"));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavr.$$$"));
    EXPECT_EQ("<missing>", base::read_file_bytes("tavrin.log"));
  }
}

// What the form fills in: optional columns missing or empty take ACS and UPLOAD_PATH from the
// settings; given ones count as typed; a UTF-8 description becomes code page 437.
TEST_F(ImportTest, OptionalColumnsAndCodePage437) {
  write_config({"CHECK_FCTL NO", "OUTPUT_FILE 2 OTHER.CTL"});
  base::write_file_bytes("FILEAREA.CTL", "");
  base::write_file_bytes("OTHER.CTL", "");
  base::write_file_bytes("areas.csv",
                         "\xEF\xBB\xBFname,desc,download,acs,upload,filelist,file\n"
                         "one,Sch\xC3\xB6ne Spiele,/1/,,,,\n"
                         "two,Two,/2/,Guest,/up/2/,/l/2.bbs,OTHER.CTL\n\n");
  const PlainResult r = import({"/import", "areas.csv"});
  EXPECT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_EQ(lf({"FileArea one", "    ACS       Sysop", "    Desc      Sch\x94ne Spiele",
                "    Download  /1/", "    Upload    U:\\UP\\", "End FileArea", ""}),
            base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(lf({"FileArea two", "    ACS       Guest", "    Desc      Two", "    Download  /2/",
                "    Filelist  /l/2.bbs", "    Upload    /up/2/", "End FileArea", ""}),
            base::read_file_bytes("OTHER.CTL"));
  EXPECT_EQ(kLogBanner + lf({"name of filearea: one (Sch\x94ne Spiele) [PATH: /1/]",
                             "name of filearea: two (Two) [PATH: /2/]"}),
            base::read_file_bytes("tavrin.log"));
  EXPECT_EQ(
      "areas.csv:2: added as one\nareas.csv:3: added as two\n"
      "tavrin /import: 2 areas added to FILEAREA.CTL (1); to OTHER.CTL (1).\n",
      r.out);
}

// A division of Maximus NG has a description and often no display file; the compiler takes the
// word behind the access level for the display file, so the division line goes without the
// description, which is named on standard error with exit code 1.
TEST_F(ImportTest, ADivisionDescriptionWithoutDisplayFileIsNamedAndLeftOut) {
  write_config({"CHECK_FCTL NO", "FD-SUPPORT YES"});
  base::write_file_bytes("FILEAREA.CTL", "");
  base::write_file_bytes("areas.csv",
                         "name,desc,download,division,division_desc,division_acs,"
                         "division_display,kind\n,,,new,New files,Demo,,division\n"
                         "x,X,/x/,new,New files,Demo,,area\n");
  const PlainResult r = import({"/import", "areas.csv"});
  EXPECT_EQ(1, r.exit_code) << r.out;
  EXPECT_EQ(lf({"FileDivisionBegin new Demo", "FileArea x", "    Desc      X", "    Download  /x/",
                "End FileArea", "", "FileDivisionEnd", ""}),
            base::read_file_bytes("FILEAREA.CTL"));
  EXPECT_EQ(
      "areas.csv:2: division_desc \"New files\" of division \"new\": a division line holds a "
      "description only behind a display file - not written\n"
      "tavrin /import: 1 value left out - the rest of each area is written\n",
      r.err);
}

// The divisions rows make in a control file: from a division row or the division columns of an
// area's row, nested behind the division above it (in the file or made by the table), each with
// its areas in the table's order; what the compiler would read otherwise is refused, and so are
// two rows that give one division different texts.
TEST_F(ImportTest, DivisionsTheRowsMake) {
  const std::string kHead =
      "name,desc,download,division,division_desc,division_acs,"
      "division_display,kind\n";
  const struct {
    const char* what;
    std::string csv;
    std::vector<std::string> result;  // the control file written, or the problems reported
  } kCases[] = {
      {"a division row, then areas of it; a new area's division gets tavr.cfg's ACS",
       kHead + ",,,new,,,,division\nb,B,/b/,new,,,,\na,A,/a/,new,,,,\n",
       {"FileDivisionBegin new Sysop", "FileArea b", "    ACS       Sysop", "    Desc      B",
        "    Download  /b/", "    Upload    U:\\UP\\", "End FileArea", "", "FileArea a",
        "    ACS       Sysop", "    Desc      A", "    Download  /a/", "    Upload    U:\\UP\\",
        "End FileArea", "", "FileDivisionEnd", ""}},
      {
          "nested behind the division of the file above it; an area moved keeps no ACS",
          kHead + "x,X,/x/,games.old,Old ones,Demo,old.bbs,area\n",
          {"FileArea x", "    Desc      X", "    Download  /x/", "End FileArea", "",
           "FileDivisionEnd", ""},
      },
      {"the division above it neither in the file nor made",
       kHead + "x,X,/x/,nowhere.old,Old,Demo,,\n",
       {"areas.csv:2: division \"nowhere.old\": the division \"nowhere\" above it is neither in "
        "FILEAREA.CTL nor made by a row before it"}},
      {"two rows give one new division two descriptions",
       kHead + "x,X,/x/,new,New,Demo,new.bbs,\ny,Y,/y/,new,Newer,,,\n",
       {"areas.csv:3: division_desc \"Newer\": the row on line 2 gives division \"new\" another "
        "one"}},
      {"a key of two words",
       kHead + ",,,my games,,,,division\n",
       {"areas.csv:2: division \"my games\": one word only - the compiler reads the next as its "
        "access level"}},
      {"a kind no one knows",
       kHead + "x,X,/x/,games,,,,areas\n",
       {"areas.csv:2: kind \"areas\": \"area\", \"division\" or empty (a new area)"}},
  };
  const std::string ctl = lf({"FileDivisionBegin games Demo . Games", "FileDivisionEnd"});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    base::TempDir dir;
    write_config({"CHECK_FCTL NO", "FD-SUPPORT YES"});
    base::write_file_bytes("FILEAREA.CTL", ctl);
    base::write_file_bytes("areas.csv", c.csv);
    const PlainResult r = import({"/import", "areas.csv"});
    if (c.result.front().starts_with("areas.csv:")) {
      EXPECT_EQ(1, r.exit_code);
      EXPECT_EQ(lf(c.result) + "tavrin /import: " + std::to_string(c.result.size()) +
                    (c.result.size() == 1 ? " problem" : " problems") +
                    " found, nothing written.\n",
                r.out);
      EXPECT_EQ(ctl, base::read_file_bytes("FILEAREA.CTL"));
    } else {
      EXPECT_EQ(0, r.exit_code) << r.out << r.err;
      std::string want = ctl + lf(c.result);
      if (std::string(c.what).starts_with("nested")) {
        want = lf({"FileDivisionBegin games Demo . Games",
                   "FileDivisionBegin old Demo old.bbs Old ones"}) +
               lf(c.result) + "FileDivisionEnd\n";
      }
      EXPECT_EQ(want, base::read_file_bytes("FILEAREA.CTL"));
    }
  }
}

// A new division at the end of a file that ends inside a division would land in that one.
TEST_F(ImportTest, NoDivisionIsMadeInsideOneLeftOpen) {
  write_config({"CHECK_FCTL NO", "FD-SUPPORT YES"});
  const std::string ctl = lf({"FileDivisionBegin games Demo . Games"});
  base::write_file_bytes("FILEAREA.CTL", ctl);
  base::write_file_bytes("areas.csv", "name,desc,download,division,kind\n,,,new,division\n");
  const PlainResult r = import({"/import", "areas.csv"});
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(lf({"areas.csv:2: FILEAREA.CTL: division \"games\" of line 1 has no "
                "\"FileDivisionEnd\" - mend it first",
                "tavrin /import: 1 problem found, nothing written."}),
            r.out);
  EXPECT_EQ(ctl, base::read_file_bytes("FILEAREA.CTL"));
}

// /import under VERSION NG makes an areas.toml that is missing, with its folders, as /cf makes a
// control file; when a row fails, nothing is left behind. A missing control file is refused with
// what makes it.
TEST_F(ImportTest, MakesAMissingAreasTomlAndNamesWhatMakesAControlFile) {
  // A second areas.toml, in a folder that is missing too, is no hindrance to the first.
  write_config({"CHECK_FCTL NO", "VERSION NG", "NG_SYS_PATH /var/max", "UPLOAD_PATH /srv/up/",
                "OUTPUT_FILE 2 other/two.toml"},
               "1 config/areas/file/areas.toml");
  base::write_file_bytes("areas.csv", "name,desc,download\nbad name,B,/b/\n");
  EXPECT_EQ(1, import({"/import", "areas.csv"}).exit_code);
  EXPECT_FALSE(base::file_exists("config"));
  base::write_file_bytes("areas.csv", "name,desc,download,division\ndos,DOS,/srv/dos/,.\n");
  const PlainResult made = import({"/import", "areas.csv"});
  ASSERT_EQ(0, made.exit_code) << made.out << made.err;
  EXPECT_NE(std::string::npos,
            base::read_file_bytes("config/areas/file/areas.toml").find("name = \"dos\""));
  EXPECT_FALSE(base::file_exists("other"));
  base::write_file_bytes("areas.csv",
                         "name,desc,download,division,file\nzip,Zip,/srv/zip/,.,other/two.toml\n");
  const PlainResult second = import({"/import", "areas.csv"});
  ASSERT_EQ(0, second.exit_code) << second.out << second.err;
  EXPECT_NE(std::string::npos, base::read_file_bytes("other/two.toml").find("name = \"zip\""));

  write_config({"CHECK_FCTL NO"});
  const PlainResult missing = import({"/import", "areas.csv"});
  EXPECT_EQ(2, missing.exit_code);
  EXPECT_EQ(lf({"tavr.cfg: Can't find output-file! [FILEAREA.CTL] (code 011)",
                "tavr.cfg: a new control file is made by tavrin /cf; for an areas.toml of "
                "Maximus NG, VERSION NG or an OUTPUT_FILE ending in .toml says so, and /import "
                "makes it"}),
            missing.err);
}

TEST_F(ImportTest, UnreadableTableOrConfigurationIsExitCodeTwo) {
  write_config();
  base::write_file_bytes("FILEAREA.CTL", "");
  EXPECT_EQ(2, import({"/import", "missing.csv"}).exit_code);
  base::write_file_bytes("areas.csv", "name,desc,download\n");
  EXPECT_EQ(2, import({"/import", "areas.csv", "/cfg=nothere.cfg"}).exit_code);
  const PlainResult bad_config = import({"/import", "areas.csv", "/cfg=areas.csv"});
  EXPECT_EQ(2, bad_config.exit_code);
  EXPECT_EQ("areas.csv: Can't find output-file (code 054)\n", bad_config.err);
}

}  // namespace
}  // namespace shell
