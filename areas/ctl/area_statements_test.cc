#include "areas/ctl/area_statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace areas::ctl {
namespace {

std::vector<std::string> faults(std::string_view keyword, std::string_view arguments) {
  std::vector<std::string> out;
  check_arguments(keyword, arguments, [&](const Problem& p) {
    out.push_back(std::to_string(static_cast<int>(p.kind)) + " " + p.text + " " + p.detail);
  });
  return out;
}

// The option table is copied from Maximus's: a slip in copying (a duplicate, a capital, a line
// lost) would refuse or pass an option the compiler judges otherwise.
TEST(AreaStatements, MenuOptionsAreMaximussTableInItsOrder) {
  const auto options = menu_options();
  EXPECT_EQ(113u, options.size());
  EXPECT_TRUE(std::is_sorted(options.begin(), options.end()));
  EXPECT_EQ(options.end(), std::adjacent_find(options.begin(), options.end()));
  for (const std::string_view o : options) {
    EXPECT_TRUE(std::all_of(o.begin(), o.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    })) << o;
  }
  EXPECT_EQ("chat_cb", options.front());
  EXPECT_EQ("yell", options.back());
}

// Words part at blanks and tabs, compare without case, and words behind the form's are passed
// over as the compiler passes them over.
TEST(AreaStatements, ArgumentsAsTheCompilerReadsThem) {
  EXPECT_EQ(std::vector<std::string>{}, faults("oVeRrIdE", "\tfile\tFILE_TAG  sysop  T extra"));
  EXPECT_EQ(std::vector<std::string>{},
            faults("TYPE",
                   " slow\tSTAGED nonew cd hidden dateauto datemanual "
                   "datelist freetime freesize freebytes free noindex"));
  EXPECT_EQ(std::vector<std::string>{}, faults("barricade", "FILE a.bar more words"));
  EXPECT_EQ(std::vector<std::string>{}, faults("Desc", ""));
  EXPECT_EQ(std::vector<std::string>{}, faults("Type", ""));
  // A word that only starts like an option or a type is none.
  EXPECT_EQ(std::vector<std::string>{std::to_string(static_cast<int>(ProblemKind::kUnknownOption)) +
                                     " file_ "},
            faults("Override", "FILE file_ Sysop"));
  EXPECT_EQ(std::vector<std::string>{std::to_string(static_cast<int>(ProblemKind::kUnknownType)) +
                                     " Fre "},
            faults("Type", "Fre"));
  // The likely option is the first of the table that ends in "_" and the word.
  EXPECT_EQ(std::vector<std::string>{std::to_string(static_cast<int>(ProblemKind::kUnknownOption)) +
                                     " UPLOAD file_upload"},
            faults("Override", "FILE UPLOAD Sysop"));
}

TEST(AreaStatements, FormsNameTheArguments) {
  EXPECT_EQ("Override <menu> <option> <acs> [letter]", statement_form("OVERRIDE"));
  EXPECT_EQ("", statement_form("Download"));
  EXPECT_TRUE(is_area_statement("application"));
  EXPECT_FALSE(is_area_statement("FileArea"));
}

}  // namespace
}  // namespace areas::ctl
