#include "areas/ctl/control_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/test/temp_dir.h"

namespace areas::ctl {
namespace {

using base::write_file_bytes;

std::string comments(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "% comment\r\n";
  return out;
}

// The areas of `file` as the listing hands them over: "number name".
std::vector<std::string> listed(const std::string& file, model::Listing* result = nullptr) {
  write_file_bytes("FILEAREA.CTL", file);
  std::vector<std::string> seen;
  const model::Listing l = list_areas("FILEAREA.CTL", [&](short n, const std::string& name) {
    seen.push_back(std::to_string(n) + " " + name);
  });
  if (result) *result = l;
  return seen;
}

class ListAreasTest : public testing::Test {
 protected:
  base::TempDir dir_;
};

TEST_F(ListAreasTest, HandsOverEachHeaderLineInTurn) {
  const struct {
    const char* why;
    std::string file;
    std::vector<std::string> names;
  } kCases[] = {
      {"3.xx blocks",
       "%areas\r\nFileArea Games\r\n    ACS       Normal\r\n    Desc      Games\r\nEnd "
       "FileArea\r\n\r\n"
       "FileArea Utils\r\n    Download  /x/\r\nEnd FileArea\r\n\r\n",
       {"Games", "Utils"}},
      {"2.xx blocks",
       "Area Games\r\n  FileAccess   Normal\r\n  Download     /x/\r\nEnd Area\r\n\r\nArea "
       "Tools\r\n",
       {"Games", "Tools"}},
      // Whatever follows the keyword goes with it; a name starting with "area" counts once.
      {"separators and look-alikes",
       "FILEAREA:Games\r\nAreafix\r\nFileArea AreaFix\r\nfilearea x\r\n",
       {"Games", "ix", "AreaFix", "x"}},
      {"indent of one character", " FileArea Games\r\n\tArea Tools\r\n", {" Games", "\tTools"}},
      {"indent of two characters",
       "  FileArea Games\r\n \tArea Tools\r\nFileArea Last\r\n",
       {"Last"}},
      {"comment in the middle", "%FileArea Old\r\nFileArea New\r\n", {"New"}},
      // The last line is handed over even as a comment, and then matches at character 2.
      {"commented-out last line", "FileArea New\r\n%FileArea Old", {"New", "%Old"}},
      {"commented-out last line with its line end",
       "FileArea New\r\n%FileArea Old\r\n",
       {"New", "%Old"}},
      // A run of comments is handed over at its 51st line, and only that one is looked at.
      {"51st comment line",
       comments(50) + "%FileArea Fifty-one\r\nFileArea Real\r\n",
       {"%Fifty-one", "Real"}},
      {"52nd comment line", comments(51) + "%FileArea Fifty-two\r\nFileArea Real\r\n", {"Real"}},
      {"102nd comment line", comments(101) + "%FileArea Hundred\r\n", {"%Hundred"}},
      {"LF-only file", "FileArea Games\nEnd FileArea\nFileArea Utils\n", {"Games", "Utils"}},
      {"end-of-file mark",
       "FileArea Games\r\n\x1A"
       "FileArea Hidden\r\n",
       {"Games"}},
      // A line past 255 characters is cut; the next line is still read as a line of its own.
      {"long line",
       "FileArea " + std::string(400, 'n') + "\r\nFileArea Next\r\n",
       {std::string(255 - 9, 'n'), "Next"}},
      {"NUL bytes and no line end", std::string("Area A\0B", 8), {std::string("A\0B", 3)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    model::Listing result{};
    const std::vector<std::string> seen = listed(c.file, &result);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.names.size(); ++i)
      expected.push_back(std::to_string(i + 1) + " " + c.names[i]);
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(model::Listing::kListed, result);
  }
}

TEST_F(ListAreasTest, NoAreaAndNoFileAreToldApart) {
  for (const std::string& file :
       {std::string(),
        std::string("    ACS       Normal\r\nEnd FileArea\r\n  FileDivisionBegin x\r\n"),
        comments(120)}) {
    SCOPED_TRACE(file.substr(0, 30));
    model::Listing result{};
    EXPECT_TRUE(listed(file, &result).empty());
    EXPECT_EQ(model::Listing::kNoArea, result);
  }
  const auto none = [](short, const std::string&) { ADD_FAILURE() << "an area from nowhere"; };
  EXPECT_EQ(model::Listing::kMissing, list_areas("MISSING.CTL", none));
  // A directory is no control file.
  ASSERT_EQ(0, ::mkdir("DIR.CTL", 0755));
  EXPECT_EQ(model::Listing::kMissing, list_areas("DIR.CTL", none));
}

// The running number is the 16-bit count it has always been: after 32767 it goes on at -32768.
TEST_F(ListAreasTest, NumberCountsInSixteenBits) {
  std::string file;
  for (int i = 0; i < 32769; ++i) file += "Area a\n";
  std::vector<std::string> seen = listed(file);
  ASSERT_EQ(32769u, seen.size());
  EXPECT_EQ("32767 a", seen[32766]);
  EXPECT_EQ("-32768 a", seen[32767]);
  EXPECT_EQ("-32767 a", seen[32768]);
}

}  // namespace
}  // namespace areas::ctl
