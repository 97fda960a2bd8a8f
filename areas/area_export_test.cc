#include "areas/area_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "areas/ctl/control_file.h"
#include "areas/ng/database.h"
#include "areas/ng/format.h"
#include "base/csv.h"
#include "base/test/temp_dir.h"

namespace areas {
namespace {

// A 3.xx control file with nested divisions, a top-level area, code page 437 text (0x81 is "ü"),
// a path as the file system's bytes (the UTF-8 of "müller", kept as it is), a comment cut and a
// block without a name.
const std::string kControl =
    "% the BBS's areas\n"
    "FileDivisionBegin games Demo games.bbs Games for DOS and OS/2\n"
    "FileArea dos\n"
    "    ACS       Demo\n"
    "    Desc      DOS games, f\x81r alle\n"
    "    Download  files/games/dos/\n"
    "    Upload    files/upload/\n"
    "End FileArea\n"
    "FileDivisionBegin old Sysop old.bbs Old \"classics\"\n"
    "FileArea dos\n"
    "    Desc      Old DOS games ; not this\n"
    "    Download  /srv/old/m\xC3\xBCller\n"
    "    FileList  /srv/old/files.bbs\n"
    "End FileArea\n"
    "FileDivisionEnd\n"
    "FileDivisionEnd\n"
    "FileArea\n"
    "    Download  /nowhere\n"
    "End FileArea\n"
    "FileArea news\n"
    "    ACS       Normal\n"
    "    Description Daily news\n"
    "    Download  /srv/news\n"
    "End FileArea\n";

TEST(AreaExport, ControlFileAreasAsImportRows) {
  base::TempDir dir;
  base::write_file_bytes("FILEAREA.CTL", kControl);
  std::vector<model::ExportRow> rows;
  ASSERT_FALSE(export_control_file("FILEAREA.CTL", rows).has_value());
  EXPECT_EQ(
      "name,desc,download,division,acs,upload,filelist,types,barricade,menu,override,app,"
      "division_desc,division_acs,division_display,kind\n"
      ",,,games,,,,,,,,,Games for DOS and OS/2,Demo,games.bbs,division\n"
      "dos,\"DOS games, f\xC3\xBCr alle\",files/games/dos/,games,Demo,files/upload/,,,,,,,Games "
      "for DOS and OS/2,Demo,games.bbs,area\n"
      ",,,games.old,,,,,,,,,\"Old \"\"classics\"\"\",Sysop,old.bbs,division\n"
      "dos,Old DOS games,/srv/old/m\xC3\xBCller,games.old,,,/srv/old/files.bbs,,,,,,\"Old "
      "\"\"classics\"\"\",Sysop,old.bbs,area\n"
      "news,Daily news,/srv/news,.,Normal,,,,,,,,,,,area\n",
      export_csv(rows));
  EXPECT_EQ(
      ENOENT,
      export_control_file("missing.ctl", rows).value_or(base::fs::RuntimeError{}).errno_value);
  EXPECT_EQ(5u, rows.size());
}

// The move of a BBS: /export of its control file, then the table's areas written into an empty
// areas.toml, give the BBS the same areas: full names, paths, descriptions, ACS.
TEST(AreaExport, ControlFileMovesIntoAnEmptyAreasToml) {
  base::TempDir dir;
  base::write_file_bytes("FILEAREA.CTL", kControl);
  std::vector<model::ExportRow> exported;
  ASSERT_FALSE(export_control_file("FILEAREA.CTL", exported).has_value());

  // The table as /import reads it: by the names of its header.
  const base::CsvResult csv = base::parse_csv(export_csv(exported));
  ASSERT_EQ("", csv.error);
  std::vector<model::ExportRow> rows;
  for (std::size_t r = 1; r < csv.records.size(); ++r) {
    model::ExportRow row;
    for (std::size_t c = 0; c < csv.records[0].fields.size(); ++c) {
      *model::export_field(row, csv.records[0].fields[c]) = csv.records[r].fields[c];
    }
    rows.push_back(std::move(row));
  }
  std::erase_if(exported, [](const model::ExportRow& r) { return r.kind != model::kAreaRow; });
  const ng::NgFile empty = ng::read_ng_file("", "/var/max");
  const ng::NgImport import = ng::ng_import_of(rows, empty);
  const ng::NgInsertion written =
      ng::insert_ng_tables("", "/var/max", import.areas, import.divisions, "areas.toml");
  ASSERT_FALSE(written.refusal) << *written.refusal;

  using Area = std::tuple<std::string, std::string, std::string, std::string,
                          std::string>;  // full name, paths, desc, acs
  std::vector<Area> want;
  ctl::ControlReader::Events events;
  events.area = [&](const ctl::AreaEntry& a) { want.emplace_back(a.full_name, "", "", "", ""); };
  ctl::ControlReader reader(config::Syntax::kMax3, events);
  ASSERT_FALSE(ctl::read_control_file("FILEAREA.CTL", reader).has_value());
  for (std::size_t i = 0; i < want.size(); ++i) {
    std::get<1>(want[i]) =
        exported[i].download + "|" + exported[i].upload + "|" + exported[i].filelist;
    std::get<2>(want[i]) = exported[i].desc;
    std::get<3>(want[i]) = exported[i].acs;
  }
  const ng::NgFile moved = ng::read_ng_file(written.text, "/var/max");
  EXPECT_EQ(ng::NgStatus::kBuilt, moved.status);
  std::vector<Area> got;
  for (const ng::NgArea& a : moved.areas) {
    const auto table = std::find_if(moved.tables.begin(), moved.tables.end(),
                                    [&](const ng::NgTable& t) { return t.line == a.line; });
    got.emplace_back(a.full_name,
                     table->string("download").value_or("?") + "|" +
                         table->string("upload").value_or("?") + "|" +
                         table->string("filelist").value_or("?"),
                     a.description, a.acs, "");
  }
  EXPECT_EQ(want, got);
  EXPECT_EQ("games.old.dos", std::get<0>(got[1]));
  EXPECT_EQ("DOS games, f\xC3\xBCr alle", std::get<2>(got[0]));
  // The divisions came from the table's division columns.
  ASSERT_EQ(2u, moved.divisions.size());
  EXPECT_EQ("games.old", moved.divisions[1].key);
  EXPECT_EQ("Old \"classics\"", moved.divisions[1].description);
  EXPECT_EQ("Sysop", moved.divisions[1].acs);
}

// /export of an areas.toml gives its areas as the BBS reads them, each with its division's texts.
TEST(AreaExport, AreasTomlAreasAsImportRows) {
  const ng::NgFile file = ng::read_ng_file(
      "[[division]]\nkey = \"games\"\ndescription = \"Games\"\nacs = \"Demoted\"\n\n"
      "[[area]]\nname = \"dos\"\ndivision = \"GAMES\"\ndownload = \"/srv/dos\"\ndescription = "
      "\"Caf\xC3\xA9, bar\"\n\n"
      "[[area]]\nname = \"news\"\ndownload = \"news\"\nacs = \"Normal\"\n",
      "/var/max");
  EXPECT_EQ(
      "name,desc,download,division,acs,upload,filelist,types,barricade,menu,override,app,"
      "division_desc,division_acs,division_display,kind\n"
      ",,,games,,,,,,,,,Games,Demoted,,division\n"
      "dos,\"Caf\xC3\xA9, bar\",/srv/dos,GAMES,,,,,,,,,Games,Demoted,,area\n"
      "news,,news,.,Normal,,,,,,,,,,,area\n",
      export_csv(export_ng_file(file)));
}

}  // namespace
}  // namespace areas
