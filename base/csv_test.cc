#include "base/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
      {"quotes around commas and quotes",
       "\"a,b\",\"say \"\"hi\"\"\",c\n",
       {{1, {"a,b", "say \"hi\"", "c"}}}},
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
      {"a\n\"open,b\nc\n", 2},  // never closed
      {"a\n\"x\"y,b\n", 2},     // text after the closing quote
      {"a\nb\nx\"y\n", 3},      // a quote inside a plain field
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

// A source that hands out `text` at most `piece` bytes at a time, as a pipe may.
CsvSource pieces_of(std::string_view text, std::size_t piece) {
  return [text, piece](char* buf, std::size_t size) mutable {
    const std::size_t n = std::min({size, piece, text.size()});
    std::copy_n(text.data(), n, buf);
    text.remove_prefix(n);
    return static_cast<long>(n);
  };
}

std::vector<CsvRecord> read_all(CsvReader& reader) {
  std::vector<CsvRecord> records;
  while (std::optional<CsvRecord> r = reader.next()) records.push_back(std::move(*r));
  return records;
}

// The smallest buffer and one byte per read put every boundary between two reads somewhere
// inside a CR LF, a doubled quote or the byte-order mark.
TEST(CsvReader, ReadsInPiecesWhatItReadsWhole) {
  const std::string text =
      "\xEF\xBB\xBFname,desc\r\n\r\n\"a,\"\"b\"\"\",\"x\r\ny\"\r\nlone\rcr,\n\"\",\"\"\"\"\nlast,"
      "line";
  const CsvResult whole = parse_csv(text);
  ASSERT_EQ("", whole.error);
  ASSERT_EQ(5u, whole.records.size());
  EXPECT_EQ((Fields{"lone\rcr", ""}), whole.records[2].fields);
  for (const std::size_t piece : {1, 2, 3, 7}) {
    SCOPED_TRACE(piece);
    CsvReader reader(pieces_of(text, piece), {}, 4);
    const std::vector<CsvRecord> records = read_all(reader);
    EXPECT_EQ(CsvStop::kNone, reader.stop());
    ASSERT_EQ(whole.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(whole.records[i].line, records[i].line);
      EXPECT_EQ(whole.records[i].fields, records[i].fields);
    }
  }
}

TEST(CsvReader, StopsAtItsLimitsOnTheLineTheFieldStartsOn) {
  const CsvLimits limits{5, 3};
  const struct {
    const char* why;
    std::string text;
    CsvStop stop;
    long line;
    std::size_t records;  // read before the stop
  } kCases[] = {
      {"five characters pass", "a,b\n12345,\"1,345\"\n", CsvStop::kNone, 0, 2},
      {"six do not", "a\nb\n123456\n", CsvStop::kFieldTooLong, 3, 2},
      {"a quoted field counts from its first line", "a\n\"1\n2\n3\n4\n\"\n", CsvStop::kFieldTooLong,
       2, 1},
      // Letters of two and three bytes count as one character each.
      {"UTF-8 letters", "\xC3\xB6\xC3\xB6\xE2\x96\x88\xE2\x96\x88\xC3\xB6\n", CsvStop::kNone, 0, 1},
      {"bytes that continue nothing", "a\n" + std::string(21, '\x80') + "\n",
       CsvStop::kFieldTooLong, 2, 1},
      {"four fields", "a,b,c\n,,,\n", CsvStop::kTooManyFields, 2, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    CsvReader reader(pieces_of(c.text, 1000), limits);
    EXPECT_EQ(c.records, read_all(reader).size());
    EXPECT_EQ(c.stop, reader.stop());
    EXPECT_EQ(c.line, reader.stop_line());
  }
}

// A field without end, as /dev/zero or a broken export gives one, is refused after a few reads.
TEST(CsvReader, AnEndlessFieldIsRefusedWithoutReadingOn) {
  std::size_t handed_out = 0;
  CsvReader reader(
      [&](char* buf, std::size_t size) {
        std::fill_n(buf, size, 'x');
        handed_out += size;
        return static_cast<long>(size);
      },
      CsvLimits{254, 8}, 4096);
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(CsvStop::kFieldTooLong, reader.stop());
  EXPECT_EQ("a field longer than 254 characters", reader.message());
  EXPECT_LE(handed_out, 4096u);
}

TEST(CsvReader, AReadErrorGivesNoHalfRecord) {
  int calls = 0;
  CsvReader reader([&](char* buf, std::size_t) {
    if (++calls > 1) {
      errno = EIO;
      return -1L;
    }
    std::copy_n("a,b\nc,", 6, buf);
    return 6L;
  });
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(CsvStop::kReadError, reader.stop());
  EXPECT_EQ(EIO, reader.read_error());
  EXPECT_EQ(2, reader.stop_line());
}

}  // namespace
}  // namespace base
