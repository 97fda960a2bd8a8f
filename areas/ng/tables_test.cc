/*
 * Tests the model of the BBS's areas.toml reader and the database built from its tables, each case
 * giving a text and what the BBS is expected to make of it. Most tests are tables of cases run in
 * a loop under SCOPED_TRACE, so a failure names the case. Problems are compared by kind and order
 * only, through kinds(). Further tests compare the model's tables with a TOML 1.0 reading, check
 * what is kept from the TOML library, and check that a text over kNgMaxFileSize is refused both by
 * the reader and by the writer.
 */
#include "areas/ng/tables.h"

#include <gtest/gtest.h>

#include "areas/ng/database.h"
#include "areas/ng/toml.h"
#include "areas/ng/writer.h"

namespace areas::ng {
namespace {

// The string the BBS reads for `value` written as the description of an area.
std::string read_value(const std::string& value) {
  const NgReading r = read_ng_tables("[[area]]\ndescription = " + value + "\n");
  if (r.tables.empty() || !r.tables[0].find("description")) return "<none>";
  const NgValue v = *r.tables[0].find("description");
  return v.kind == NgValue::Kind::kString  ? v.text
         : v.kind == NgValue::Kind::kArray ? "<array>"
                                           : "<other:" + v.text + ">";
}

// Keeps only each problem's kind, in order: the tests check which problems are found and in what
// order, not their lines, columns or texts.
std::vector<NgProblemKind> kinds(const std::vector<NgProblem>& problems) {
  std::vector<NgProblemKind> out;
  for (const NgProblem& p : problems) out.push_back(p.kind);
  return out;
}

using K = NgProblemKind;

// Each case gives a value as written in the file, the string the BBS reads for it, and the exact
// kinds of problem expected in order. For example, "\xZ1" has no two hex digits after \x, so the
// escape loses its backslash and reads "xZ1" with kUnknownEscape.
TEST(NgReader, ReadsValuesAsTheBbsDoes) {
  const struct {
    std::string written;
    std::string read;
    std::vector<NgProblemKind> problems;
  } kCases[] = {
      {R"("a\"b\\c\td")", "a\"b\\c\td", {}},
      {R"("bell\a")", "bell\a", {K::kForkEscape}},
      {R"("\x41\x4a")", "AJ", {K::kForkEscape}},
      {R"("cut\x00here")", "cut", {K::kForkEscape}},  // the BBS's strings end at a NUL
      {R"("\xZ1")", "xZ1", {K::kUnknownEscape}},
      {R"("M\u00fcll")", "Mu00fcll", {K::kUnicodeEscape}},
      {R"("\U0001F600")", "U0001F600", {K::kUnicodeEscape}},
      {R"("a\gb")", "agb", {K::kUnknownEscape}},
      {R"("open)", "open", {K::kUnterminated}},
      {R"("C:\")", "C:\"", {K::kUnterminated}},
      {R"("x" # a comment "y")", "x", {}},
      {R"("x" y)", "x", {K::kJunk}},
      {R"("a#b")", "a#b", {}},
      {"'lit'", "lit", {K::kLiteralString}},
      {R"("""multi""")", "multi", {K::kMultiLineString}},
      {R"(["a", "b"])", "<array>", {}},
      {R"({ a = "}", b = [1, 2] } )", "<other:>", {}},
      {"42", "<other:42>", {}},
      {"\"tab\there\"", "tab\there", {}},
      {"\"bell\x07\"", "bell\x07", {K::kControlChar}},
      {"\"\xC3\xBC \xFF\"", "\xC3\xBC \xFF", {K::kNotUtf8}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(c.read, read_value(c.written));
    // The text is read a second time, built exactly as in read_value, so that its problems can be
    // checked as well as its value.
    EXPECT_EQ(c.problems,
              kinds(read_ng_tables("[[area]]\ndescription = " + c.written + "\n").problems));
  }
}

// Covers how the reader splits lines, keys and tables, when it refuses a whole file, and what the
// first table still holds.
TEST(NgReader, ReadsLinesKeysAndTablesAsTheBbsDoes) {
  const struct {
    const char* what;
    std::string text;
    std::string name;  // the first area's name as read ("<none>": no area, "<missing>": no name)
    std::vector<NgProblemKind> problems;
    // The expected NgReading::refused. In these cases it is true exactly when a listed kind is one
    // that refuses_file() names, for example kLiteralString or kLongLine, and false for kinds such
    // as kNul or kQuotedKey.
    bool refused;
  } kCases[] = {
      {"CR LF line ends", "[[area]]\r\nname = \"dos\"\r\n", "dos", {}, false},
      {"indented, with comments", "  # x\n\t[[area]] # y\n  name=\"dos\"  # z\n", "dos", {}, false},
      {"the last of two wins",
       "[[area]]\nname = \"a\"\nname = \"b\"\n",
       "b",
       {K::kDuplicateKey},
       false},
      // Keys written twice are found however far apart, each where it is written again, in file
      // order among the other problems; a key of another table is no second one.
      {"keys written twice far apart",
       "[[area]]\nname = \"a\"\nacs = 'x'\nnote = 1\nname = \"b\"\nnote = 2 x\n[[area]]\nnote = "
       "3\n",
       "b",
       {K::kLiteralString, K::kDuplicateKey, K::kJunk, K::kDuplicateKey},
       true},
      {"a quoted key keeps its quotes",
       "[[area]]\n\"name\" = \"dos\"\n",
       "<missing>",
       {K::kQuotedKey},
       false},
      {"a dotted key is one flat key",
       "[[area]]\nname.x = \"dos\"\n",
       "<missing>",
       {K::kDottedKey},
       false},
      {"a BOM in front of a key joins it",
       "\xEF\xBB\xBFnote = 1\n[[area]]\nname = \"dos\"\n",
       "dos",
       {K::kBomKey},
       false},
      {"a BOM in front of a table",
       "\xEF\xBB\xBF[[area]]\nname = \"dos\"\n",
       "<none>",
       {K::kBomRefused},
       true},
      {"a BOM in front of a comment",
       "\xEF\xBB\xBF# x\n[[area]]\nname = \"dos\"\n",
       "dos",
       {K::kBomRefused},
       true},
      {"a line of 4095 bytes",
       "[[area]]\nname = \"dos\"\n#" + std::string(4094, 'x') + "\n",
       "dos",
       {},
       false},
      {"a line of 4096 bytes",
       "[[area]]\nname = \"dos\"\n#" + std::string(4095, 'x') + "\n",
       "dos",
       {K::kLongLine},
       true},
      {"a line without \"=\"", "[[area]]\nname\n", "<missing>", {K::kUnreadable}, true},
      {"a multi-line array, read to its end",
       "[[area]]\ntypes = [\n \"CD\", # x\n]\nname = \"dos\"\n",
       "dos",
       {K::kMultiLineArray},
       true},
      {"a multi-line string, read to its end",
       "[[area]]\ndesc = \"\"\"a\nname = \"b\"\n\"\"\"\nname = \"dos\"\n",
       "dos",
       {K::kMultiLineString},
       true},
      {"a NUL ends the line",
       std::string("[[area]]\nname = \"dos\"\0\"x\n", 24),
       "dos",
       {K::kNul},
       false},
      {"other tables hold no areas",
       "[area]\nname = \"x\"\n[[areas]]\nname = \"y\"\n",
       "<none>",
       {},
       false},
      {"areas as an array of inline tables",
       "area = [{ name = \"x\" }]\n",
       "<none>",
       {K::kAreaKey},
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const NgReading r = read_ng_tables(c.text);
    // tables[0] is the first table of either kind. string() gives nullopt both for an absent key
    // and for a value that is not a string, and either shows as "<missing>".
    const std::string name =
        r.tables.empty() ? "<none>" : r.tables[0].string("name").value_or("<missing>");
    EXPECT_EQ(c.name, name);
    EXPECT_EQ(c.problems, kinds(r.problems));
    EXPECT_EQ(c.refused, r.refused);
  }
}

// The database: its order, full names, what it drops, doubles, cuts and falls back to.
TEST(NgDatabase, BuildsTheAreasInTheBbsOrder) {
  // The text holds a top-level area "news" and the division "games". It has "dos" in "GAMES",
  // which matches without case, and "lost" in "gmes", which matches no division and is dropped. It
  // then adds a second division "Games" and a division with an empty key.
  const std::string text =
      "[[area]]\nname = \"news\"\ndownload = \"/srv/news\"\nupload = \"up\"\nfilelist = \"\"\n"
      "[[division]]\nkey = \"games\"\n"
      "[[area]]\nname = \"dos\"\ndivision = \"GAMES\"\ndownload = \"games/dos\"\ntypes = [\"cd\", "
      "\"Weird\", 1]\n"
      "[[area]]\nname = \"lost\"\ndivision = \"gmes\"\ndownload = \"/srv/lost\"\n"
      "[[division]]\nkey = \"Games\"\n"
      "[[division]]\nkey = \"\"\n";
  // The sys_path ends in "/" here, and a relative path is expected joined without a doubled slash:
  // "games/dos" gives "/opt/max/games/dos".
  const NgFile f = read_ng_file(text, "/opt/max/");
  std::vector<std::string> names;
  for (const NgArea& a : f.areas) names.push_back(a.full_name);
  // Both "games" divisions get "dos"; the empty key collects the top-level area, which comes again
  // last.
  EXPECT_EQ((std::vector<std::string>{"games.dos", "Games.dos", ".news", "news"}), names);
  const NgArea& dos = f.areas[0];
  EXPECT_EQ("/opt/max/games/dos", dos.download);
  EXPECT_EQ("/opt/max/", dos.upload);  // missing: the sys_path
  // Of the types "cd", "Weird" and 1, "cd" is expected to yield these three flags. "Weird" stays
  // in types but is reported as kTypeUnknown, and the number appears in neither.
  EXPECT_EQ(unsigned{kNgSlow | kNgStaged | kNgNoNew}, dos.type_flags);
  EXPECT_EQ((std::vector<std::string>{"cd", "Weird"}), dos.types);
  const NgArea& news = f.areas[3];
  EXPECT_EQ("/opt/max/up", news.upload);
  EXPECT_EQ("/opt/max/", news.filelist);  // empty: the sys_path's directory
  EXPECT_EQ(NgStatus::kBuilt, f.status);
  // This order is not file order: the problems of the later divisions (kSameKey for "Games",
  // kEmptyKey) come before those of the areas, and kDropped for "lost" comes last.
  EXPECT_EQ((std::vector<NgProblemKind>{K::kSameKey, K::kEmptyKey, K::kNoPath, K::kNoPath,
                                        K::kTypeUnknown, K::kNoPath, K::kNoPath, K::kDropped}),
            kinds(f.problems));
}

TEST(NgDatabase, CutsAndFailsAtItsLimits) {
  // Every area gets an empty upload and filelist, which are stored as "<sys_path>/" and so add to
  // the record's size. Only the division, name, download and description vary.
  const auto area = [](const std::string& division, const std::string& name,
                       const std::string& download, const std::string& desc = "") {
    return "[[area]]\nname = \"" + name + "\"\ndivision = \"" + division + "\"\ndownload = \"" +
           download + "\"\nupload = \"\"\nfilelist = \"\"\ndescription = \"" + desc + "\"\n";
  };
  const std::string games = "[[division]]\nkey = \"games\"\n";
  // Worked sizes for these cases: a full name is "games." (6 bytes) plus the name, so 113 n's give
  // 119 bytes and 114 give 120. A joined path is "/var/max/" (9 bytes) plus the path, so "C:/"
  // plus 107 bytes gives 119, and 110 relative bytes give 119.
  const struct {
    const char* what;
    std::string text;
    std::vector<NgProblemKind> problems;
    // Cutting a full name or an absolute path still builds the database (kBuilt). A joined path
    // over kNgMaxPath, or a record over its limit, fails the whole database (kFailed).
    NgStatus status;
  } kCases[] = {
      {"a full name of 119 bytes",
       games + area("games", std::string(113, 'n'), "/x"),
       {},
       NgStatus::kBuilt},
      {"a full name of 120 bytes, cut",
       games + area("games", std::string(114, 'n'), "/x"),
       {K::kNameCut},
       NgStatus::kBuilt},
      {"an absolute path of 120 bytes, cut",
       area("", "a", "/" + std::string(119, 'p')),
       {K::kPathCut},
       NgStatus::kBuilt},
      // On Linux a drive letter is no root: joined like a relative path.
      {"a drive letter joined to 119 bytes",
       area("", "a", "C:/" + std::string(107, 'p')),
       {K::kDriveLetter},
       NgStatus::kBuilt},
      {"a drive letter joined to 120 bytes",
       area("", "a", "C:/" + std::string(108, 'p')),
       {K::kDriveLetter, K::kJoinedTooLong},
       NgStatus::kFailed},
      {"a relative path joined to 119 bytes",
       area("", "a", std::string(110, 'p')),
       {},
       NgStatus::kBuilt},
      {"a relative path joined to 120 bytes",
       area("", "a", std::string(111, 'p')),
       {K::kJoinedTooLong},
       NgStatus::kFailed},
      // 1 + "a" 2 + "/x" 3 + acs, menu, barricade 1 each, the empty upload and filelist 10 each
      // (stored as the sys_path's directory, "/var/max/") = 29, and the description with its end
      // byte.
      {"a record of 960 bytes", area("", "a", "/x", std::string(930, 'd')), {}, NgStatus::kBuilt},
      {"a record of 961 bytes",
       area("", "a", "/x", std::string(931, 'd')),
       {K::kRecordTooLong},
       NgStatus::kFailed},
      {"a division record of 480 bytes",
       "[[division]]\nkey = \"g\"\ndescription = \"" + std::string(474, 'd') + "\"\n" +
           area("", "a", "/x"),
       {},
       NgStatus::kBuilt},
      {"a division record of 481 bytes",
       "[[division]]\nkey = \"g\"\ndescription = \"" + std::string(475, 'd') + "\"\n" +
           area("", "a", "/x"),
       {K::kDivisionRecordTooLong},
       NgStatus::kFailed},
      {"no area", games, {K::kNoAreas}, NgStatus::kNoAreas},
      {"an empty file", "", {K::kNoAreas}, NgStatus::kNoAreas},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const NgFile f = read_ng_file(c.text, "/var/max");  // "/var/max/" is 9 bytes
    EXPECT_EQ(c.problems, kinds(f.problems));
    EXPECT_EQ(c.status, f.status);
  }
  // The full name "games." plus 114 n's (120 bytes) is cut to kNgMaxPath. The index keeps its
  // first kNgIndexName bytes: 6 of "games." and 9 n's.
  const NgFile cut = read_ng_file(games + area("games", std::string(114, 'n'), "/x"), "/var/max");
  EXPECT_EQ(kNgMaxPath, cut.areas[0].full_name.size());
  EXPECT_EQ("games.nnnnnnnnn", cut.areas[0].index_name);
}

// A file the BBS and TOML read alike gives the same tables both ways; where they part, the
// comparison names the key, unless the reader's own problem on that line says it already.
TEST(NgToml, ComparesTheTwoReadings) {
  // Every value here is read alike by both readers: a \t escape, a number, an array of one string,
  // and an inline table, which the model keeps as kOther. Compared with no problems to explain
  // them, the two readings show no difference.
  const std::string same =
      "[[division]]\nkey = \"g\"\nlevel = 0\n[[area]]\nname = \"a\"\ndescription = \"tab\\there\"\n"
      "types = [\"CD\"]\ndownload = { x = 1 }\n";
  const NgTomlReading toml = read_ng_toml(same);
  ASSERT_TRUE(toml.ok);
  EXPECT_TRUE(compare_ng_readings(toml, read_ng_tables(same).tables, {}).empty());

  const std::string differs =
      "[[area]]\nname = \"a\"\n\"download\" = \"/x\"\ndescription = \"\\u00fc\"\n";
  const NgReading model = read_ng_tables(differs);
  const std::vector<NgProblem> unexplained =
      compare_ng_readings(read_ng_toml(differs), model.tables, {});
  ASSERT_EQ(2u, unexplained.size());
  // describe() writes code page 437, so TOML's "ü" appears as its byte in that code page.
  EXPECT_EQ("description: the BBS reads \"u00fc\", TOML \"\x81\"", describe(unexplained[0]));
  EXPECT_EQ("download: the BBS reads \"(missing)\", TOML \"/x\"", describe(unexplained[1]));
  EXPECT_TRUE(compare_ng_readings(read_ng_toml(differs), model.tables, model.problems).empty());

  const NgTomlReading bad = read_ng_toml("[[area]]\nname = \"a\nx = 1\n");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(2, bad.error_line);
}

// Debian's toml++ 3.3 runs into undefined behaviour when it asks whether some non-ASCII characters
// are whitespace; such a character never reaches it, and the first error is still the one named.
TEST(NgToml, KeepsCharactersTheLibraryCannotTakeFromIt) {
  // Each case gives whether TOML reads the text and, if not, the line and column of the first
  // error. An empty error text means the message itself is not compared.
  const struct {
    std::string text;
    bool ok;
    long line, column;
    std::string error;
  } kCases[] = {
      {"name = \"\xC3\xBC\" # \xC3\xBC\n", true, 0, 0, ""},
      {"x = 1\n\xC3\xBC = 1\n", false, 2, 1,
       "a character TOML does not allow here (outside strings and comments only ASCII)"},
      {"x = 1 \xC3\xBC\n", false, 1, 7,
       "a character TOML does not allow here (outside strings and comments only ASCII)"},
      {"x = = 1\n\xC3\xBC = 1\n", false, 1, 5,
       "Error while parsing value: could not determine value type"},
      {"x = \"\"\"a\\\n  \xC3\xBC\"\"\"\n", false, 2, 3,
       "after a backslash in a multi-line string: a character the TOML library cannot take there"},
      {"x = \"open\n\xC3\xBC = 1\n", false, 1, 10, ""},  // toml++ stops at the open string
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const NgTomlReading r = read_ng_toml(c.text);
    EXPECT_EQ(c.ok, r.ok);
    if (c.ok) continue;
    EXPECT_EQ(c.line, r.error_line);
    EXPECT_EQ(c.column, r.error_column);
    if (!c.error.empty()) {
      EXPECT_EQ(c.error, r.error);
    }
  }
}

// A text over the size limit is read no further than its size: no table, one problem, and the
// writer refuses it naming the file.
TEST(NgReader, RefusesATextOverTheSizeLimit) {
  // One byte over kNgMaxFileSize, made only of line ends, so that size alone decides the outcome.
  const std::string large(kNgMaxFileSize + 1, '\n');
  const NgFile f = read_ng_file(large, "/var/max");
  EXPECT_EQ(NgStatus::kTooLarge, f.status);
  EXPECT_TRUE(f.tables.empty());
  ASSERT_EQ(1u, f.problems.size());
  EXPECT_EQ("file of 67108865 bytes: Tavrin reads no areas.toml over 67108864 bytes (64 MiB)",
            describe(f.problems[0]));
  // A new area offered to the writer with the oversized text: it is expected to refuse, with the
  // reader's problem prefixed by the file name given.
  NgNewArea a;
  a.name = "new";
  a.division = ".";
  a.download = "/srv/new";
  EXPECT_EQ(
      "areas.toml: file of 67108865 bytes: Tavrin reads no areas.toml over 67108864 bytes "
      "(64 MiB)",
      insert_ng_tables(large, "/var/max", {a}, {}, "areas.toml").refusal.value_or(""));
  // Exactly kNgMaxFileSize bytes are still read, and give no areas rather than kTooLarge, so the
  // limit itself is allowed.
  EXPECT_EQ(NgStatus::kNoAreas, read_ng_file(large.substr(1), "/var/max").status);
}

}  // namespace
}  // namespace areas::ng
