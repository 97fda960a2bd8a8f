#include "base/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

using Fields = std::vector<std::string>;

TEST(Csv, ReadsRecordsWithTheirLines) {
  const struct {
    const char* why;
    std::string text;
    std::vector<std::pair<long, Fields>> records;
  } kCases[] = {
      {"plain", "a,b,c\n1,2,3\n", {{1, {"a", "b", "c"}}, {2, {"1", "2", "3"}}}},
      {"CR LF and no final line end", "a,b\r\n1,2", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"empty fields", ",x,\n", {{1, {"", "x", ""}}}},
      {"quotes around commas and quotes", "\"a,b\",\"say \"\"hi\"\"\",c\n", {{1, {"a,b", "say \"hi\"", "c"}}}},
      // A quoted line end belongs to the field; the next record starts on the line after it.
      {"a line end in a field", "\"one\ntwo\",x\nnext\n", {{1, {"one\ntwo", "x"}}, {3, {"next"}}}},
      {"empty lines, also at the end", "\na\n\n\nb\n\n", {{2, {"a"}}, {5, {"b"}}}},
      {"a byte-order mark", "\xEF\xBB\xBFname\n", {{1, {"name"}}}},
      {"UTF-8 passes as it is", "Sch\xC3\xB6n\n", {{1, {"Sch\xC3\xB6n"}}}},
      {"an empty quoted field", "\"\",x\n", {{1, {"", "x"}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const CsvResult r = parse_csv(c.text);
    EXPECT_EQ("", r.error);
    ASSERT_EQ(c.records.size(), r.records.size());
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(c.records[i].first, r.records[i].line);
      EXPECT_EQ(c.records[i].second, r.records[i].fields);
    }
  }
}

TEST(Csv, ErrorsNameTheirLine) {
  const struct {
    std::string text;
    long line;
  } kCases[] = {
      {"a\n\"open,b\nc\n", 2},   // never closed
      {"a\n\"x\"y,b\n", 2},      // text after the closing quote
      {"a\nb\nx\"y\n", 3},       // a quote inside a plain field
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const CsvResult r = parse_csv(c.text);
    EXPECT_NE("", r.error);
    EXPECT_EQ(c.line, r.error_line);
  }
}

TEST(Csv, FieldsAreQuotedOnlyWhenTheyNeedIt) {
  EXPECT_EQ("games", csv_field("games"));
  EXPECT_EQ("\"a,b\"", csv_field("a,b"));
  EXPECT_EQ("\"say \"\"hi\"\"\"", csv_field("say \"hi\""));
  EXPECT_EQ("\"x\ny\"", csv_field("x\ny"));
  // What is written reads back the same.
  for (const std::string f : {"plain", "a,b", "q\"q", "\"", "l\r\nl", ""}) {
    const CsvResult r = parse_csv(csv_field(f) + "," + csv_field(f) + "\n");
    ASSERT_EQ(1u, r.records.size()) << f;
    EXPECT_EQ((Fields{f, f}), r.records[0].fields);
  }
}

}  // namespace
}  // namespace base
