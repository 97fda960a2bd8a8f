/*
 * Tests the areas.toml writer: the exact text of new [[area]] and [[division]] tables, how form
 * answers become UTF-8, where insert_ng_tables puts new tables, and what it refuses and why. Most
 * expected texts are built from kFile and the table helper, so each case shows only which bytes
 * land where. Read-backs through read_ng_file check that the written text gives the full names and
 * database status the BBS model expects.
 */
#include "areas/ng/writer.h"

#include <gtest/gtest.h>

#include "areas/model/new_area.h"
#include "areas/ng/check.h"
#include "areas/ng/database.h"

namespace areas::ng {
namespace {

// Builds a new area with every other field empty and no types. These match the "" and [] that the
// table helper writes, and the default ACS is the one kFile and the helper use.
NgNewArea area(std::string name, std::string division, std::string download, std::string desc = "",
               std::string acs = "Demoted") {
  NgNewArea a;
  a.name = std::move(name);
  a.division = std::move(division);
  a.download = std::move(download);
  a.description = std::move(desc);
  a.acs = std::move(acs);
  return a;
}

// The fork's own layout: a division, one of its areas, a top-level area.
const std::string kFile =
    "[[division]]\n"
    "name = \"Games\"\n"
    "key = \"games\"\n"
    "description = \"Games\"\n"
    "acs = \"Demoted\"\n"
    "display_file = \"\"\n"
    "level = 0\n"
    "\n"
    "[[area]]\n"
    "name = \"dos\"\n"
    "description = \"DOS games\"\n"
    "acs = \"Demoted\"\n"
    "menu = \"\"\n"
    "division = \"games\"\n"
    "download = \"/srv/files/games/dos\"\n"
    "upload = \"\"\n"
    "filelist = \"\"\n"
    "barricade = \"\"\n"
    "types = []\n"
    "\n"
    "[[area]]\n"
    "name = \"news\"\n"
    "description = \"News\"\n"
    "acs = \"Demoted\"\n"
    "menu = \"\"\n"
    "division = \"\"\n"
    "download = \"/srv/files/news\"\n"
    "upload = \"\"\n"
    "filelist = \"\"\n"
    "barricade = \"\"\n"
    "types = []\n";

// The text ng_area_table should give for an area made by area() with its defaults: every key in
// the BBS order, ACS fixed to "Demoted", and `division` as it must appear in the file ("" for the
// top level, otherwise the division table's own spelling of the key), each line ended by `eol`.
std::string table(const std::string& name, const std::string& division, const std::string& download,
                  const std::string& desc = "", const std::string& eol = "\n") {
  return "[[area]]" + eol + "name = \"" + name + "\"" + eol + "description = \"" + desc + "\"" +
         eol + "acs = \"Demoted\"" + eol + "menu = \"\"" + eol + "division = \"" + division + "\"" +
         eol + "download = \"" + download + "\"" + eol + "upload = \"\"" + eol + "filelist = \"\"" +
         eol + "barricade = \"\"" + eol + "types = []" + eol;
}

TEST(NgWriter, WritesEveryKeyInTheBbsOrderEscapingOnlyQuoteAndBackslash) {
  // The quotes of the description and the backslashes of the path each gain a backslash, the two
  // UTF-8 bytes pass through raw, and the CR LF given as `eol` ends every line.
  NgNewArea a = area("win", "games", "C:\\files\\games", "Say \"hi\" \xC3\xBC");
  a.types = {"CD", "Slow"};
  EXPECT_EQ(
      "[[area]]\r\n"
      "name = \"win\"\r\n"
      "description = \"Say \\\"hi\\\" \xC3\xBC\"\r\n"
      "acs = \"Demoted\"\r\n"
      "menu = \"\"\r\n"
      "division = \"games\"\r\n"
      "download = \"C:\\\\files\\\\games\"\r\n"
      "upload = \"\"\r\n"
      "filelist = \"\"\r\n"
      "barricade = \"\"\r\n"
      "types = [\"CD\", \"Slow\"]\r\n",
      ng_area_table(a, "\r\n"));
  // The division's name repeats its key, and its level is written as 0.
  EXPECT_EQ(
      "[[division]]\n"
      "name = \"games.old\"\n"
      "key = \"games.old\"\n"
      "description = \"Old games\"\n"
      "acs = \"Demoted\"\n"
      "display_file = \"\"\n"
      "level = 0\n",
      ng_division_table({"games.old", "Old games", "Demoted", ""}, "\n"));
  // The top level is written as an empty division.
  EXPECT_NE(std::string::npos, ng_area_table(area("x", ".", "/x"), "\n").find("division = \"\"\n"));
}

TEST(NgWriter, FormAnswersBecomeUtf8ButPathsKeepTheirBytes) {
  model::NewArea form;
  form.name = "m\x81ll";    // "müll" typed on the code page 437 screen
  form.desc = "\x81\tber";  // a tab stays a tab, for the checks to refuse
  form.division = "GAMES";
  // The path is not converted and keeps the raw code page 437 byte, while name and description
  // above become UTF-8. The division keeps its case, as typed.
  form.download = "/srv/m\x81ll";
  const NgNewArea a = ng_area_from_form(form);
  EXPECT_EQ("m\xC3\xBCll", a.name);
  EXPECT_EQ("\xC3\xBC\tber", a.description);
  EXPECT_EQ("GAMES", a.division);
  EXPECT_EQ("/srv/m\x81ll", a.download);
}

// The areas land as follows: after the last area of their division ("GAMES" matches and is written
// as "games"); at the end for the top level, since news is last; after the last area when the
// division has none; and at the end of a file without areas, where the missing final line end is
// supplied before the empty line. An empty file gets the table alone.
TEST(NgWriter, InsertsBehindTheLastAreaOfTheDivisionElseTheLastAreaElseAtTheEnd) {
  // The offset of the empty line after dos's last key. The new table goes there, preceded by the
  // empty line the writer adds, and the file's own empty line before news stays.
  const std::size_t after_dos = kFile.find("\n\n[[area]]\nname = \"news\"") + 1;
  const struct {
    const char* what;
    std::string text;
    NgNewArea area;
    std::string want;
  } kCases[] = {
      {"into its division, behind its last area", kFile, area("win", "GAMES", "/srv/win"),
       kFile.substr(0, after_dos) + "\n" + table("win", "games", "/srv/win") +
           kFile.substr(after_dos)},
      {"top level, behind the last top-level area", kFile, area("misc", ".", "/srv/misc"),
       kFile + "\n" + table("misc", "", "/srv/misc")},
      {"a division without areas: behind the last area", "[[division]]\nkey = \"util\"\n\n" + kFile,
       area("arc", "util", "/srv/arc"),
       "[[division]]\nkey = \"util\"\n\n" + kFile + "\n" + table("arc", "util", "/srv/arc")},
      {"no area at all: at the end, after an empty line",
       "# my areas\n[[division]]\nkey = \"util\"", area("arc", "util", "/srv/arc"),
       "# my areas\n[[division]]\nkey = \"util\"\n\n" + table("arc", "util", "/srv/arc")},
      {"an empty file", "", area("arc", ".", "/srv/arc"), table("arc", "", "/srv/arc")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const NgInsertion r = insert_ng_tables(c.text, "/var/max", {c.area}, {}, "areas.toml");
    // The message after << is evaluated only when the assertion fails, so the refusal is
    // dereferenced only when it holds one.
    ASSERT_FALSE(r.refusal) << *r.refusal;
    EXPECT_EQ(c.want, r.text);
  }
}

// The new table must land between head and tail: after dos's last key and before the comment that
// follows it, with the CR LF copied from the file. The bytes of both parts, tabs, spaces and the
// unterminated last line included, must stay as they are.
TEST(NgWriter, KeepsEveryOtherByteOfAFileWithCommentsAndOddSpacing) {
  // CR LF, tabs, comments between and after the keys, a last line without its line end.
  const std::string head =
      "# Files of the BBS\r\n"
      "\t[[division]]   # games\r\n"
      "key=\"games\"\r\n"
      "  description   =\t\"Games\"  # shown in the list\r\n"
      "\r\n"
      "[[area]]\r\n"
      "  name = \"dos\" # the old ones\r\n"
      "division = \"Games\"\r\n"
      "download = \"/srv/dos\"\r\n";
  const std::string tail =
      "# end of dos\r\n"
      "\r\n\r\n"
      "[[area]]\r\n"
      "name = \"news\"\r\n"
      "download = \"/srv/news\"   ";
  const NgInsertion r = insert_ng_tables(head + tail, "/var/max",
                                         {area("win", "games", "/srv/win")}, {}, "areas.toml");
  ASSERT_FALSE(r.refusal) << *r.refusal;
  // The division is written as its table spells the key.
  EXPECT_EQ(head + "\r\n" + table("win", "games", "/srv/win", "", "\r\n") + tail, r.text);
}

// Two areas for the new division "games.old", spelled in two cases, and one for games go in
// together. win lands after dos. The new division lands after the last [[area]] (news), followed
// by old1 and old2 in the order given, both with the new division's own spelling.
TEST(NgWriter, SeveralAreasAndANewDivisionGoInOnePass) {
  const std::vector<NgNewArea> areas = {area("old1", "games.old", "/srv/old1"),
                                        area("win", "games", "/srv/win"),
                                        area("old2", "GAMES.OLD", "/srv/old2")};
  const NgInsertion r = insert_ng_tables(kFile, "/var/max", areas,
                                         {{"games.old", "Old games", "Demoted", ""}}, "areas.toml");
  ASSERT_FALSE(r.refusal) << *r.refusal;
  const std::size_t after_dos = kFile.find("\n\n[[area]]\nname = \"news\"") + 1;
  EXPECT_EQ(kFile.substr(0, after_dos) + "\n" + table("win", "games", "/srv/win") +
                kFile.substr(after_dos) + "\n" +
                ng_division_table({"games.old", "Old games", "Demoted", ""}, "\n") + "\n" +
                table("old1", "games.old", "/srv/old1") + "\n" +
                table("old2", "games.old", "/srv/old2"),
            r.text);
  // Read back by the BBS model, areas come out division by division in file order and then the top
  // level, so news is last although it sits between the tables in the text.
  const NgFile read = read_ng_file(r.text, "/var/max");
  std::vector<std::string> names;
  for (const NgArea& a : read.areas) names.push_back(a.full_name);
  EXPECT_EQ((std::vector<std::string>{"games.dos", "games.win", "games.old.old1", "games.old.old2",
                                      "news"}),
            names);
}

TEST(NgWriter, RefusesEachAreaTheBbsWouldReadOtherwiseWithItsReason) {
  // "games." (6) plus 114 bytes gives a full name of 120, one more than the 119 the reasons cite.
  const std::string long_name(114, 'n');
  // "/srv/" (5) plus 115 bytes is 120; a rooted path is counted as written.
  const std::string long_path = "/srv/" + std::string(115, 'p');
  // 50 bytes of record besides the description with its end byte: the empty upload and filelist
  // count as the BBS stores them, its sys_path's directory "/var/max/" (10 bytes each).
  NgNewArea big = area("big", "games", "/srv/big", std::string(910, 'd'));
  // The 920-byte ACS takes 921 with its end byte. Adding "games.acs" 10, "/srv/acs" 9, upload and
  // filelist 10 each, three empty texts 1 each and the leading byte 1 gives 964.
  NgNewArea long_acs = area("acs", "games", "/srv/acs");
  long_acs.acs = std::string(920, 'a');
  NgNewArea tab = area("tab", "games", "/srv/tab", "a\tb");
  NgNewArea bytes = area("bytes", "games", "/srv/m\x81ll");
  // The path is relative, so it is joined: "/var/max/" (9) plus "files/" (6) plus 110 gives 125.
  NgNewArea rel = area("rel", "games", "files/" + std::string(110, 'r'));
  NgNewArea upload = area("up", "games", "/srv/up");
  // The upload is joined and counted like the download: "/var/max/" (9) plus "up/" (3) plus 110
  // gives 122.
  upload.upload = "up/" + std::string(110, 'u');
  const struct {
    NgNewArea area;
    std::string reason;
  } kCases[] = {
      {area("", "games", "/srv/x"), "name: empty - every area needs one"},
      {area("two words", "games", "/srv/x"), "name \"two words\": one word only"},
      {area("games.new", "games", "/srv/x"),
       "name \"games.new\": no \".\" - the BBS puts the division's key and \".\" in front itself"},
      {tab, "description: a control character (\\x09) - leave it out"},
      {bytes, "download directory: bytes that are no UTF-8 - TOML refuses them"},
      {area("x", "games", ""), "download directory: empty - every area needs one"},
      {area("x", "", "/srv/x"), "division: empty - a division key, or \".\" for the top level"},
      {area("x", "gmes", "/srv/x"),
       "division \"gmes\": no such division key in areas.toml (keys: games) - \".\" for the top "
       "level"},
      {area("DOS", "Games", "/srv/x"), "name \"games.DOS\": already an area (areas.toml, line 9)"},
      {area("NEWS", ".", "/srv/x"), "name \"NEWS\": already an area (areas.toml, line 21)"},
      {area(long_name, "games", "/srv/x"),
       "name: the full name \"games." + long_name + "\" has 120 bytes, the BBS reads 119"},
      {area("x", "games", long_path), "download directory: 120 bytes, the BBS reads 119"},
      {rel,
       "download directory: joined to the sys_path \"/var/max\" it has 125 bytes, the BBS reads "
       "119"},
      {upload,
       "upload path: joined to the sys_path \"/var/max\" it has 122 bytes, the BBS reads 119"},
      {big,
       "the area's record would have 961 bytes (each text and one more), the BBS takes 960 - "
       "shorten the description"},
      {long_acs,
       "the area's record would have 964 bytes (each text and one more), the BBS takes 960 - "
       "shorten the ACS"},
      // On Linux the BBS joins it to its sys_path, where no such directory is.
      {area("x", "games", "C:\\files\\games"),
       "download directory \"C:\\files\\games\": no drive letters on Linux"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    const NgInsertion r = insert_ng_tables(kFile, "/var/max", {c.area}, {}, "areas.toml");
    ASSERT_TRUE(r.refusal);
    EXPECT_EQ(c.reason, *r.refusal);
    // A refused insertion hands back no text at all.
    EXPECT_EQ("", r.text);
  }
  // One byte less is the most the BBS takes.
  big.description.pop_back();
  // With 909 description bytes the record is exactly 960, the limit, so the insertion is accepted
  // and the read-back builds.
  const NgInsertion edge = insert_ng_tables(kFile, "/var/max", {big}, {}, "areas.toml");
  EXPECT_FALSE(edge.refusal) << *edge.refusal;
  EXPECT_EQ(NgStatus::kBuilt, read_ng_file(edge.text, "/var/max").status);
}

TEST(NgWriter, RefusesAFileItCannotWriteIntoAndDivisionsItCannotMake) {
  const NgNewArea win = area("win", "games", "/srv/win");
  const struct {
    std::string text;
    std::vector<NgNewDivision> divisions;
    std::string reason;
  } kCases[] = {
      {kFile + "name = \"x\" junk\n",
       {},
       "areas.toml, line 32: TOML 1.0 refuses the file - mend it first (tavrin /verify tells how)"},
      // Good TOML that the BBS refuses: a literal string.
      {kFile + "note = 'x'\n",
       {},
       "areas.toml, line 32: the BBS refuses the file - mend it first (tavrin /verify tells how)"},
      {kFile,
       {{"GAMES", "Games", "Demoted", ""}},
       "division key \"GAMES\": already a division (areas.toml, line 1)"},
      {kFile,
       {{"util", "Utilities", "Demoted", ""}, {"Util", "Utilities", "Demoted", ""}},
       "division key \"Util\": twice among the new divisions"},
      {kFile,
       {{"util", std::string(470, 'd'), "Demoted", ""}},
       "division \"util\": its record would have 486 bytes, the BBS takes 480 - shorten the "
       "description"},
      // A table of the last area, after its keys: TOML would give it to the area written in front
      // of it. The read-back sees the moved key.
      {kFile + "[area.extra]\nnote = \"x\"\n",
       {},
       "areas.toml: read again, the new text would not hold exactly the old areas and the new one "
       "- nothing written"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    // Cases with new divisions add an area to the existing games division, and the others add a
    // top-level area. The area itself is acceptable in both, so only the file or the divisions
    // decide each refusal.
    const NgNewArea a = c.divisions.empty() ? area("misc", ".", "/srv/misc") : win;
    const NgInsertion r = insert_ng_tables(c.text, "/var/max", {a}, c.divisions, "areas.toml");
    ASSERT_TRUE(r.refusal);
    EXPECT_EQ(c.reason, *r.refusal);
  }
}

}  // namespace
}  // namespace areas::ng
