// Reading and writing CSV: records, cells and start lines for tricky texts,
// the quoting of written cells, and that whatever is written reads back.

#include "tool/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct ReadCase {
  const char* what;
  std::string_view text;
  std::vector<int64_t> lines;                   // start line of each record
  std::vector<std::vector<std::string>> cells;  // of each record
  std::vector<bool> troubled;                   // problem set, per record
};

TEST(CsvRead, SplitsRecordsAndCellsAndCountsLines) {
  const ReadCase cases[] = {
      {"CR LF and LF",
       "a,b\r\nc\nd,,",
       {1, 2, 3},
       {{"a", "b"}, {"c"}, {"d", "", ""}},
       {false, false, false}},
      {"empty lines skipped", "\r\n\na\r\n\r\n\nb\r\n", {3, 6}, {{"a"}, {"b"}}, {false, false}},
      {"quoted comma, quote, CR and LF",
       "\"x,y\",\"a\"\"b\",\"1\r\n2\",\"3\n\n4\"\nz",
       {1, 5},
       {{"x,y", "a\"b", "1\r\n2", "3\n\n4"}, {"z"}},
       {false, false}},
      {"empty quoted cells", "\"\",\"\"\n", {1}, {{"", ""}}, {false}},
      {"a lone CR is text", "a\rb,c\r", {1}, {{"a\rb", "c\r"}}, {false}},
      // Only CR LF and LF end a line: a CR that starts a record is its text.
      {"a lone CR starts a record",
       "\ra,b\n\r\r\n\r,\r\n",
       {1, 2, 3},
       {{"\ra", "b"}, {"\r"}, {"\r", ""}},
       {false, false, false}},
      {"quote in a plain cell", "a\"b,c\nd", {1, 2}, {{"a\"b", "c"}, {"d"}}, {true, false}},
      {"text after the closing quote", "\"a\"b,c\nd", {1, 2}, {{"ab", "c"}, {"d"}}, {true, false}},
      {"quote not closed", "a\n\"b,c\nd", {1, 2}, {{"a"}, {"b,c\nd"}}, {false, true}},
      {"Big5 second bytes are text",
       "\xa5\x5c,\xb3\x5c\\\n",  // 功,許 then a backslash and LF
       {1},
       {{"\xa5\x5c", "\xb3\x5c\\"}},  // 功, and 許 then a backslash
       {false}},
      {"nothing", "", {}, {}, {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CsvRecord> records = readCsv(c.text);
    ASSERT_EQ(records.size(), c.cells.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].line, c.lines[i]) << i;
      EXPECT_EQ(records[i].cells, c.cells[i]) << i;
      EXPECT_EQ(!records[i].problem.empty(), c.troubled[i]) << i;
    }
  }
}

TEST(CsvWrite, QuotesOnlyCellsThatNeedItAndReadsBack) {
  const std::vector<std::pair<std::string, std::string>> cells = {
      {"plain", "plain"},       {"", ""},
      {"a,b", "\"a,b\""},       {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"1\r\n2", "\"1\r\n2\""}, {"cr\r", "\"cr\r\""},
      {"lf\n", "\"lf\n\""},     {" spaced ", " spaced "},
      {"'=1", "'=1"},           {"\xa5\x5c", "\xa5\x5c"},  // 功
      {"a;b", "\"a;b\""},       {"a\tb", "\"a\tb\""},
  };
  std::vector<std::string> record;
  std::string expected;
  for (const auto& [cell, written] : cells) {
    std::string out;
    appendCsvCell(out, cell);
    EXPECT_EQ(out, written);
    record.push_back(cell);
    expected += (expected.empty() ? "" : ",") + written;
  }
  std::string text;
  appendCsvRecord(text, record);
  appendCsvRecord(text, record);
  EXPECT_EQ(text, expected + "\r\n" + expected + "\r\n");
  std::vector<CsvRecord> back = readCsv(text);
  ASSERT_EQ(back.size(), 2U);
  EXPECT_EQ(back[0].cells, record);
  EXPECT_EQ(back[1].cells, record);
  EXPECT_EQ(back[1].line, 4);  // the first record holds two line feeds
}

}  // namespace
