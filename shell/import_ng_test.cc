// /import into an areas.toml of Maximus NG: the table's UTF-8 kept, new divisions made only from
// rows that carry their description or ACS, every row or none, and the move of a BBS from
// FILEAREA.CTL to areas.toml through /export and /import.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "areas/area_export.h"
#include "areas/ctl/control_file.h"
#include "areas/ng/database.h"
#include "base/path.h"
#include "base/test/temp_dir.h"
#include "base/text.h"
#include "shell/export_run.h"
#include "shell/import_run.h"
#include "shell/test/editor_test_support.h"
#include "shell/verify_run.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

const std::string kGamesDivision =
    lf({"[[division]]", "name = \"Games\"", "key = \"games\"", "description = \"Games\"",
        "acs = \"Demoted\"", "display_file = \"\"", "level = 0"});

class ImportNgTest : public testing::Test {
 protected:
  // The test configuration with areas.toml as the first output file and FILEAREA.CTL beside it.
  void SetUp() override {
    write_config({"CHECK_FCTL NO", "UPLOAD_PATH /srv/up/", "OUTPUT_FILE 2 FILEAREA.CTL"},
                 "1 areas.toml");
    base::write_file_bytes("FILEAREA.CTL", "");
  }
  base::TempDir dir_;
};

TEST_F(ImportNgTest, RowsKeepTheirUtf8AndGoIntoTheirDivisions) {
  base::write_file_bytes("areas.toml", kGamesDivision);
  // "€" has no code page 437 form: an areas.toml takes it as it is.
  base::write_file_bytes("rows.csv",
                         "name,desc,download,division,division_desc,division_acs\n"
                         "c64,Spiele f\xC3\xBCr 5 \xE2\x82\xAC,/srv/c64,GAMES,,\n"
                         "zip,Packers,/srv/zip,utils,Utilities,Demoted\n"
                         " misc\t,Misc, /srv/misc\t,,,\n");
  const PlainResult r = run_captured(run_import, {"/import", "rows.csv"});
  ASSERT_EQ(0, r.exit_code) << r.out << r.err;
  const std::string text = base::read_file_bytes("areas.toml");
  const areas::ng::NgFile file = areas::ng::read_ng_file(text, "/var/max");
  EXPECT_EQ(areas::ng::NgStatus::kBuilt, file.status);
  std::vector<std::string> seen;
  // Blanks around a name or a path do not count: " /srv/misc" would be a path below the sys_path.
  for (const areas::ng::NgArea& a : file.areas)
    seen.push_back(a.full_name + "|" + a.description + "|" + a.acs + "|" + a.download);
  EXPECT_EQ(
      (std::vector<std::string>{"games.c64|Spiele f\xC3\xBCr 5 \xE2\x82\xAC|Sysop|/srv/c64",
                                "utils.zip|Packers|Sysop|/srv/zip", "misc|Misc|Sysop|/srv/misc"}),
      seen);
  ASSERT_EQ(2u, file.divisions.size());
  EXPECT_EQ("utils", file.divisions[1].key);
  EXPECT_EQ("Utilities", file.divisions[1].description);
  // The old file stays whole in front; the backup is the old file byte for byte.
  EXPECT_EQ(kGamesDivision, text.substr(0, kGamesDivision.size()));
  EXPECT_EQ(kGamesDivision, base::read_file_bytes("tavr.$$$"));
  // Each by the full name the BBS knows: the key as the file spells it, the name without the
  // blanks around it.
  EXPECT_EQ(0u, r.out.find("rows.csv:2: added as games.c64\nrows.csv:3: division utils made\n"
                           "rows.csv:3: added as utils.zip\n"
                           "rows.csv:4: added as misc\ntavrin /import: 3 areas added to "
                           "areas.toml (3), the file as it was before in "))
      << r.out;
  // The log is code page 437: what it has no form for shows as "?".
  EXPECT_NE(std::string::npos,
            base::read_file_bytes("tavrin.log")
                .find("name of filearea: c64 (Spiele f\x81r 5 ?) [PATH: /SRV/C64]"));
  EXPECT_EQ(0, run_captured(run_verify, {"/verify"}).exit_code);
}

// A division the file lacks, on a row without its description or ACS, fails like an unknown
// division of the form; one failing row, also one for the other file, and nothing is written.
TEST_F(ImportNgTest, AnyFailingRowWritesNothing) {
  base::write_file_bytes("areas.toml", kGamesDivision);
  const struct {
    const char* why;
    std::string table;
    std::string problem;
  } kCases[] = {
      {"unknown division", "name,desc,download,division\nzip,Packers,/z,utils\n",
       "rows.csv:2: division \"utils\": no such division key in areas.toml (keys: games) - \".\" "
       "for the top level"},
      {"a row for the control file fails",
       "name,desc,download,division,file\nc64,C64,/c,games,areas.toml\nx.y,Bad,/b,,FILEAREA.CTL\n",
       "rows.csv:3: name \"x.y\": no \".\" - Maximus refuses such a name"},
      {"two rows of one full name", "name,desc,download,division\nc64,A,/a,games\nC64,B,/b,Games\n",
       "rows.csv:3: name \"games.C64\": twice among the new areas"},
      {"two rows give one new division two ACS",
       "name,desc,download,division,division_acs\nzip,Z,/z,utils,Demo\narj,A,/a,utils,Sysop\n",
       "rows.csv:3: division_acs \"Sysop\": the row on line 2 gives division \"utils\" another "
       "one"},
      {"a drive letter", "name,desc,download\nwin,Win,C:\\files\\games\n",
       "rows.csv:2: download directory \"C:\\files\\games\": no drive letters on Linux"},
      {"a drive letter in the upload path", "name,desc,download,upload\nwin,Win,/w,D:\\up\n",
       "rows.csv:2: upload path \"D:\\up\": no drive letters on Linux"},
      {"a drive letter in the file list's path",
       "name,desc,download,filelist\nwin,Win,/w,e:files.bbs\n",
       "rows.csv:2: filelist path \"e:files.bbs\": no drive letters on Linux"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    base::write_file_bytes("rows.csv", c.table);
    const PlainResult r = run_captured(run_import, {"/import", "rows.csv"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(c.problem + "\ntavrin /import: 1 problem found, nothing written.\n", r.out);
    EXPECT_EQ(kGamesDivision, base::read_file_bytes("areas.toml"));
    EXPECT_EQ("", base::read_file_bytes("FILEAREA.CTL"));
    EXPECT_FALSE(base::file_exists("tavrin.log"));
  }
}

// A type the BBS does not know (a control file has more) would be ignored there: named, with the
// rest of the area written.
TEST_F(ImportNgTest, TypesTheBbsDoesNotKnowAreNamedAndLeftOut) {
  base::write_file_bytes("areas.toml", kGamesDivision);
  base::write_file_bytes("rows.csv",
                         "name,desc,download,division,types,kind\n"
                         "cd,CD,/srv/cd,games,CD FreeTime,area\n");
  const PlainResult r = run_captured(run_import, {"/import", "rows.csv"});
  EXPECT_EQ(1, r.exit_code) << r.out;
  EXPECT_EQ(lf({"rows.csv:2: type \"FreeTime\" of \"cd\": the BBS knows Slow, Staged, NoNew and "
                "CD - not written",
                "rows.csv:2: upload of \"cd\": none - an areas.toml has no area without one, the "
                "BBS takes its sys_path \"/var/max\"",
                "tavrin /import: 2 values left out - the rest of each area is written"}),
            r.err);
  const areas::ng::NgFile file =
      areas::ng::read_ng_file(base::read_file_bytes("areas.toml"), "/var/max");
  ASSERT_EQ(1u, file.areas.size());
  EXPECT_EQ((std::vector<std::string>{"CD"}), file.areas[0].types);
}

// FILEAREA.CTL -> /export -> /import into an empty areas.toml: every area keeps its full name,
// paths, description and ACS; nested divisions become one division each.
TEST_F(ImportNgTest, ExportOfAControlFileImportsIntoAnEmptyAreasToml) {
  base::write_file_bytes("OLD.CTL", lf({"FileDivisionBegin games Demoted games.bbs Games",
                                        "FileArea dos",
                                        "    ACS Normal",
                                        "    Desc DOS games",
                                        "    Download /srv/games/dos/",
                                        "    Upload /srv/up/",
                                        "End FileArea",
                                        "FileDivisionBegin old Sysop old.bbs Old games",
                                        "FileArea dos",
                                        "    ACS Demoted",
                                        "    Desc Old DOS games",
                                        "    Download /srv/games/old/dos/",
                                        "    FileList /srv/lists/old.txt",
                                        "End FileArea",
                                        "FileDivisionEnd",
                                        "FileDivisionEnd",
                                        "FileArea Tools",
                                        "    ACS Demoted",
                                        "    Desc Tools f\x81r alle",
                                        "    Download /srv/tools/",
                                        "End FileArea"}));
  const PlainResult exported = run_captured(run_export, {"/export", "OLD.CTL"});
  ASSERT_EQ(0, exported.exit_code) << exported.err;
  base::write_file_bytes("areas.csv", exported.out);
  base::write_file_bytes("areas.toml", "");
  const PlainResult imported = run_captured(run_import, {"/import", "areas.csv"});
  // The areas without an Upload line get the sys_path as NG stores an empty one: named.
  ASSERT_EQ(1, imported.exit_code) << imported.out << imported.err;
  EXPECT_EQ(lf({"areas.csv:5: upload of \"dos\": none - an areas.toml has no area without one, "
                "the BBS takes its sys_path \"/var/max\"",
                "areas.csv:6: upload of \"Tools\": none - an areas.toml has no area without one, "
                "the BBS takes its sys_path \"/var/max\"",
                "tavrin /import: 2 values left out - the rest of each area is written"}),
            imported.err);

  std::vector<areas::model::ExportRow> before;
  ASSERT_FALSE(areas::export_control_file("OLD.CTL", before).has_value());
  std::erase_if(before, [](const auto& r) { return r.kind != areas::model::kAreaRow; });
  const areas::ng::NgFile after =
      areas::ng::read_ng_file(base::read_file_bytes("areas.toml"), "/var/max");
  ASSERT_EQ(areas::ng::NgStatus::kBuilt, after.status);
  // Full names, descriptions, ACS and paths as before, as the BBS stores them (a path that is
  // not absolute joined to its sys_path); an area without an upload path keeps none.
  const auto full_name = [](const areas::model::ExportRow& r) {
    return r.division == "." ? r.name : r.division + "." + r.name;
  };
  const auto stored = [](const std::string& path) {
    return areas::ng::ng_path(path, "/var/max").value;
  };
  std::vector<std::string> want, got;
  for (const areas::model::ExportRow& r : before) {
    want.push_back(full_name(r) + "|" + r.desc + "|" + r.acs + "|" + r.download + "|" +
                   stored(r.upload) + "|" + stored(r.filelist));
  }
  for (const areas::ng::NgArea& a : after.areas) {
    got.push_back(a.full_name + "|" + a.description + "|" + a.acs + "|" + a.download + "|" +
                  a.upload + "|" + a.filelist);
  }
  EXPECT_EQ(want, got);
  EXPECT_EQ((std::vector<std::string>{
                "games.dos|DOS games|Normal|/srv/games/dos/|/srv/up/|/var/max/",
                "games.old.dos|Old DOS games|Demoted|/srv/games/old/dos/|/var/max/|"
                "/srv/lists/old.txt",
                "Tools|Tools f\xC3\xBCr alle|Demoted|/srv/tools/|/var/max/|/var/max/"}),
            got);
  std::vector<std::string> divisions;
  for (const areas::ng::NgDivision& d : after.divisions)
    divisions.push_back(d.key + "|" + d.description + "|" + d.acs);
  EXPECT_EQ((std::vector<std::string>{"games|Games|Demoted", "games.old|Old games|Sysop"}),
            divisions);
}

// A control file as Maximus's compiler reads it: each division (full name, access level, display
// file, description) and each area (full name and every statement with its value, in order).
std::vector<std::string> as_compiled(const std::string& path) {
  std::vector<std::string> seen;
  areas::ctl::ControlReader* reading = nullptr;
  areas::ctl::ControlReader::Events events;
  events.division = [&](const areas::ctl::DivisionEntry& d) {
    seen.push_back("division " + d.full_name + "|" + d.acs + "|" + d.display_file + "|" +
                   d.description);
  };
  events.area = [&](const areas::ctl::AreaEntry& a) { seen.push_back("area " + a.full_name); };
  events.statement = [&](std::string_view keyword, std::string_view value) {
    // Keywords in any case, as the compiler takes them.
    if (reading->in_block()) seen.back() += "|" + base::upstr(keyword) + "=" + std::string(value);
  };
  areas::ctl::ControlReader reader(config::Syntax::kMax3, std::move(events));
  reading = &reader;
  EXPECT_FALSE(areas::ctl::read_control_file(path, reader).has_value()) << path;
  return seen;
}

// The move of a BBS both ways: FILEAREA.CTL -> /export -> /import into a new areas.toml ->
// /export -> /import into a new control file. NG's reader finds every field the control file
// had, byte for byte as stored (paths as written, nothing filled in from tavr.cfg, FILEBASE_PATH
// not put in front again under ADD_FB_PATH YES), the Override alone named as left out; the
// compiler then reads the new control file as it read the old one, but for that Override.
TEST(MoveTest, ControlFileToAreasTomlAndBackLosesNothing) {
  base::TempDir dir;
  const std::vector<std::string> ctl_config = {"CHECK_FCTL NO", "FD-SUPPORT YES", "ADD_FB_PATH YES",
                                               "FILEBASE_PATH files/"};
  fs::create_directories("old");
  fs::create_directories("ng");
  fs::create_directories("new");
  const std::string old_ctl = lf({"FileDivisionBegin games Demo games.bbs Games for DOS",
                                  "FileArea dos",
                                  "    ACS       Normal",
                                  "    Desc      DOS games",
                                  "    Download  files/games/dos/",
                                  "    Upload    files/upload/",
                                  "    Type      CD Slow",
                                  "    Barricade games games.bar",
                                  "    MenuName  games GAMEMENU",
                                  "End FileArea",
                                  "FileDivisionBegin old Sysop",
                                  "FileArea dos",
                                  "    Desc      Old DOS games",
                                  "    Download  /srv/old/dos/",
                                  "    FileList  /srv/old/files.bbs",
                                  "End FileArea",
                                  "FileDivisionEnd",
                                  "FileDivisionEnd",
                                  "FileDivisionBegin empty Demo empty.bbs Nothing yet",
                                  "FileDivisionEnd",
                                  "FileArea news",
                                  "    ACS       Normal",
                                  "    Desc      Daily n\x81ws",
                                  "    Download  /srv/news/",
                                  "    Override  file file_download Sysop",
                                  "End FileArea"});
  base::write_file_bytes("old/FILEAREA.CTL", old_ctl);
  fs::current_path("old");
  write_config(ctl_config);
  const PlainResult exported = run_captured(run_export, {"/export", "FILEAREA.CTL"});
  ASSERT_EQ(0, exported.exit_code) << exported.err;
  const std::vector<std::string> before = as_compiled("FILEAREA.CTL");

  // Into a Maximus NG installation that has no areas.toml yet.
  fs::current_path("../ng");
  write_config({"CHECK_FCTL NO", "VERSION NG", "NG_SYS_PATH /var/max", "ADD_FB_PATH YES",
                "FILEBASE_PATH files/"},
               "1 config/areas/file/areas.toml");
  base::write_file_bytes("areas.csv", exported.out);
  const PlainResult into_ng = run_captured(run_import, {"/import", "areas.csv"});
  EXPECT_EQ(1, into_ng.exit_code) << into_ng.out << into_ng.err;
  EXPECT_EQ(lf({"areas.csv:5: upload of \"dos\": none - an areas.toml has no area without one, "
                "the BBS takes its sys_path \"/var/max\"",
                "areas.csv:7: override \"file file_download Sysop\" of \"news\": an areas.toml "
                "has no key for it - not written",
                "areas.csv:7: upload of \"news\": none - an areas.toml has no area without one, "
                "the BBS takes its sys_path \"/var/max\"",
                "tavrin /import: 3 values left out - the rest of each area is written"}),
            into_ng.err);
  const std::string toml = base::read_file_bytes("config/areas/file/areas.toml");
  const areas::ng::NgFile ng = areas::ng::read_ng_file(toml, "/var/max");
  ASSERT_EQ(areas::ng::NgStatus::kBuilt, ng.status) << toml;
  EXPECT_TRUE(ng.problems.empty()) << toml;
  std::vector<std::string> ng_seen;
  for (const areas::ng::NgDivision& d : ng.divisions) {
    ng_seen.push_back("division " + d.key + "|" + d.acs + "|" + d.display_file + "|" +
                      d.description);
  }
  for (const areas::ng::NgTable& t : ng.tables) {
    if (t.kind != areas::ng::NgTable::Kind::kArea) continue;
    std::string area =
        "area " + t.string("division").value_or("?") + ":" + t.string("name").value_or("?");
    for (const char* key :
         {"acs", "description", "download", "upload", "filelist", "barricade", "menu"})
      area += "|" + std::string(key) + "=" + t.string(key).value_or("?");
    area += "|types=";
    if (const std::optional<areas::ng::NgValue> types = t.find("types")) {
      for (const areas::ng::NgValue& type : types->items) area += type.text + ";";
    }
    ng_seen.push_back(area);
  }
  const std::string games_dos =
      std::string("area games:dos|acs=Normal|description=DOS games|download=files/games/dos/") +
      "|upload=files/upload/|filelist=|barricade=games games.bar|menu=games GAMEMENU" +
      "|types=CD;Slow;";
  const std::string old_dos =
      std::string("area games.old:dos|acs=|description=Old DOS games|download=/srv/old/dos/") +
      "|upload=|filelist=/srv/old/files.bbs|barricade=|menu=|types=";
  const std::string news =
      std::string("area :news|acs=Normal|description=Daily n\xC3\xBCws|download=/srv/news/") +
      "|upload=|filelist=|barricade=|menu=|types=";
  EXPECT_EQ((std::vector<std::string>{
                "division games|Demo|games.bbs|Games for DOS", "division games.old|Sysop||",
                "division empty|Demo|empty.bbs|Nothing yet", games_dos, old_dos, news}),
            ng_seen);
  std::vector<std::string> full_names;
  for (const areas::ng::NgArea& a : ng.areas) full_names.push_back(a.full_name);
  EXPECT_EQ((std::vector<std::string>{"games.dos", "games.old.dos", "news"}), full_names);

  // And back, into a new control file.
  const PlainResult from_ng = run_captured(run_export, {"/export", "config/areas/file/areas.toml"});
  ASSERT_EQ(0, from_ng.exit_code) << from_ng.err;
  fs::current_path("../new");
  write_config(ctl_config);
  base::write_file_bytes("FILEAREA.CTL", "");
  base::write_file_bytes("areas.csv", from_ng.out);
  const PlainResult back = run_captured(run_import, {"/import", "areas.csv"});
  ASSERT_EQ(0, back.exit_code) << back.out << back.err;
  std::vector<std::string> want = before;
  want.back().erase(want.back().find("|OVERRIDE="));
  EXPECT_EQ(want, as_compiled("FILEAREA.CTL"));
  EXPECT_EQ(0, run_captured(run_verify, {"/verify"}).exit_code);
  // The tables of both ends are one, byte for byte, but for the Override left out.
  std::string first = exported.out;
  first.replace(first.find("file file_download Sysop"), 24, "");
  EXPECT_EQ(first, run_captured(run_export, {"/export", "FILEAREA.CTL"}).out);
  EXPECT_EQ(from_ng.out, run_captured(run_export, {"/export", "FILEAREA.CTL"}).out);
}

}  // namespace
}  // namespace shell
