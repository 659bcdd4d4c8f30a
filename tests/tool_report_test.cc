// gradebook-tool report, run as a program: the page's figures and ranks,
// names that stay text whatever they hold, the cards, and where the page
// may be written.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/big5.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_run.h"

namespace {

// The text of each element `open` starts, up to `close`, in page order.
std::vector<std::string> between(std::string_view page, std::string_view open,
                                 std::string_view close) {
  std::vector<std::string> found;
  for (std::size_t at = page.find(open); at != std::string_view::npos; at = page.find(open, at)) {
    at += open.size();
    std::size_t end = page.find(close, at);
    if (end == std::string_view::npos) {
      break;
    }
    found.emplace_back(page.substr(at, end - at));
  }
  return found;
}

// Each text as the page isolates it, in <bdi>.
std::vector<std::string> isolated(std::initializer_list<const char*> texts) {
  std::vector<std::string> found;
  for (const char* text : texts) {
    found.push_back("<bdi>" + std::string(text) + "</bdi>");
  }
  return found;
}

// The summary's value for a term.
std::string termOf(std::string_view page, std::string_view term) {
  std::string open = "<dt>" + std::string(term) + "</dt><dd>";
  std::vector<std::string> values = between(page, open, "</dd>");
  return values.empty() ? "(no " + std::string(term) + ")" : values.front();
}

// Averages 88 (87.5 up), 60, 99, 88, 10; one student without grades, second
// in the file.
std::string classImage() {
  return le32(6) + studentRecord(big5("林"), "A1", {87, 88}) + studentRecord(big5("吳"), "A2", {}) +
         studentRecord(big5("陳"), "A3", {60}) + studentRecord(big5("李"), "A4", {99, 99, 99}) +
         studentRecord(big5("王"), "A5", {88}) + studentRecord(big5("張"), "A6", {10});
}

TEST(ToolReport, RanksByAverageWithSharedPlacesAndTheUngradedLast) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  ToolResult result = runTool({"report", "3A.db"}, folder.path());
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string& page = result.out;
  EXPECT_EQ(between(page, "<h1>", "</h1>"), std::vector<std::string>{"<bdi>3A</bdi>"});
  // Place, name, ID per row: equal averages share a place and the next skips.
  std::vector<std::string> places = between(page, "<tr><td>", "</td>");
  std::vector<std::string> names = between(page, "<td class=\"name\">", "</td>");
  EXPECT_EQ(places, (std::vector<std::string>{"1", "2", "2", "4", "5", "-"}));
  EXPECT_EQ(names, isolated({"李", "林", "王", "陳", "張", "吳"}));
  // The mean of the printed averages 99, 88, 88, 60, 10 is 69.0; the median
  // 88.0; the spread about the mean sqrt(5184 / 5) = 32.19...
  const std::pair<const char*, const char*> summary[] = {
      {"學生人數", "6"},  {"有成績者", "5"}, {"全班平均", "69.0"}, {"中位數", "88.0"},
      {"標準差", "32.2"}, {"及格人數", "4"}, {"及格率", "80.0%"},  {"最高", "99（<bdi>李</bdi>）"},
      {"最低", "10"},  // no name: the page may reach parents
  };
  for (auto [term, value] : summary) {
    EXPECT_EQ(termOf(page, term), value) << term;
  }
  // The bands as stats draws them: each band's count above its bar.
  EXPECT_NE(page.find("<svg"), std::string::npos);
  for (const char* band : {">1</text><text x=\"40\" y=\"151\" text-anchor=\"middle\">未滿60<",
                           ">1</text><text x=\"104\" y=\"151\" text-anchor=\"middle\">60-69<",
                           ">2</text><text x=\"232\" y=\"151\" text-anchor=\"middle\">80-89<"}) {
    EXPECT_NE(page.find(band), std::string::npos) << band;
  }
  // Each grade's mean over the students who have it, a column for each
  // grade some student has: the first of 87, 60, 99, 88, 10 is 68.8.
  EXPECT_NE(page.find("<tr><th>平均</th><td>68.8</td><td>93.5</td><td>99.0</td></tr>"),
            std::string::npos);
}

// Whatever a name, ID or file name holds, the page shows it as text, and
// nothing in the page can run or fetch.
TEST(ToolReport, NamesStayTextAndThePageFetchesNothing) {
  struct Case {
    std::string name;  // Big5 bytes
    std::string shown;
  };
  const Case cases[] = {
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&amp;\"'", "a&amp;amp;&quot;&#39;"},
      {"\xff\x80" + big5("許"), "\xef\xbf\xbd\xef\xbf\xbd許"},  // not Big5, then 許 (A7 5C)
      {"\x1b[2J", "\xef\xbf\xbd[2J"},                           // a control character
  };
  ScratchFolder folder;
  std::string image = le32(static_cast<uint32_t>(std::size(cases)));
  for (const Case& c : cases) {
    image += studentRecord(c.name, c.name, {70});
  }
  // The class's name is the file's: one with characters any system allows
  // in a file name and the page must escape.
  writeFile(folder.file("R&D's.db"), image);
  for (const char* kind : {"", "--cards"}) {
    std::vector<std::string> args = {"report", "R&D's.db"};
    if (*kind != '\0') {
      args.insert(args.begin() + 1, kind);
    }
    ToolResult result = runTool(args, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << kind << result.err;
    const std::string& page = result.out;
    for (const Case& c : cases) {
      EXPECT_NE(page.find(">" + c.shown + "<"), std::string::npos) << kind << " " << c.shown;
      EXPECT_EQ(page.find(c.name), std::string::npos) << kind << " " << c.shown;  // nowhere as is
    }
    EXPECT_NE(page.find("R&amp;D&#39;s"), std::string::npos) << kind;
    EXPECT_EQ(page.find("R&D"), std::string::npos) << kind;
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                        "'none'; style-src 'unsafe-inline';"),
              std::string::npos);
    for (const char* fetching : {"<script", "src=", "href=", "url(", "@import", "<link"}) {
      EXPECT_EQ(page.find(fetching), std::string::npos) << kind << " " << fetching;
    }
  }
}

// A class's name with a right-to-left override keeps its real text on the
// page, isolated so that it cannot turn the text after it round; in the
// title, which holds no markup, the override is U+FFFD and the name
// between isolates of its own.
TEST(ToolReport, ABidiOverrideInAClassNameReordersNothingAroundIt) {
  ScratchFolder folder;
  const std::string name = "3A\u202Exyz";
  writeFile(std::filesystem::path(folder.path()) / std::u8string(name.begin(), name.end()) += ".db",
            classImage());
  for (const char* kind : {"", "--cards"}) {
    SCOPED_TRACE(kind);
    std::vector<std::string> args = {"report", name + ".db"};
    if (*kind != '\0') {
      args.insert(args.begin() + 1, kind);
    }
    ToolResult result = runTool(args, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string& page = result.out;
    std::string title = *kind == '\0' ? "成績報表" : "成績單";
    EXPECT_EQ(between(page, "<title>", "</title>"),
              std::vector<std::string>{title + "：&#x2068;3A\xef\xbf\xbdxyz&#x2069;"});
    std::string isolatedName = "<bdi>" + name + "</bdi>";
    EXPECT_NE(page.find(*kind == '\0' ? ">" + isolatedName + " 學生成績</th>"
                                      : ">" + isolatedName + " 成績單</p>"),
              std::string::npos)
        << page;
    // Outside the title, the override stands only inside an isolation.
    std::size_t overrides = 0;
    for (std::size_t at = page.find("\u202E"); at != std::string::npos;
         at = page.find("\u202E", at + 1)) {
      ++overrides;
    }
    EXPECT_EQ(overrides, between(page, "<bdi>3A", "</bdi>").size());
  }
}

TEST(ToolReport, CardsGiveEachStudentARankOfTheGraded) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  ToolResult result = runTool({"report", "--cards", "3A.db"}, folder.path());
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // One card per student, in the file's order.
  EXPECT_EQ(between(result.out, "<h1>", "</h1>"), isolated({"林", "吳", "陳", "李", "王", "張"}));
  std::vector<std::string> cards = between(result.out, "<section class=\"card\">", "</section>");
  ASSERT_EQ(cards.size(), 6U);
  EXPECT_EQ(termOf(cards[0], "學號"), "<bdi>A1</bdi>");
  EXPECT_EQ(termOf(cards[0], "平均"), "88");
  EXPECT_EQ(termOf(cards[0], "名次"), "第 2 名（共 5 人有成績）");
  EXPECT_EQ(termOf(cards[0], "全班平均"), "69.0");
  EXPECT_NE(cards[0].find("<td>87</td><td>88</td><td class=\"missing\">—</td></tr>"),
            std::string::npos);
  EXPECT_EQ(termOf(cards[1], "平均"), "-");
  EXPECT_EQ(termOf(cards[1], "名次"), "尚無成績，不排名次");
}

// An empty class, a class without grades and a damaged file among several.
TEST(ToolReport, EachClassInTurnAndAFailureWritesNothing) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("empty.db"), le32(0));
  writeFile(folder.file("new.db"), le32(1) + studentRecord("A", "1", {}));
  writeFile(folder.file("damaged.db"), le32(2));
  ToolResult result = runTool({"report", "3A.db", "empty.db", "new.db"}, folder.path());
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(between(result.out, "<h1>", "</h1>"), isolated({"3A", "empty", "new"}));
  std::vector<std::string> sections =
      between(result.out, "<section class=\"class\">", "</section>");
  ASSERT_EQ(sections.size(), 3U);
  EXPECT_NE(sections[1].find("這個班級沒有學生"), std::string::npos);
  EXPECT_EQ(sections[1].find("<table"), std::string::npos);
  EXPECT_NE(sections[2].find("還沒有人有成績"), std::string::npos);
  EXPECT_EQ(termOf(sections[2], "全班平均"), "-");
  EXPECT_EQ(sections[2].find("<svg"), std::string::npos);
  EXPECT_EQ(between(sections[2], "<tr><td>", "</td>"), std::vector<std::string>{"-"});

  ToolResult failed =
      runTool({"report", "--output=r.html", "3A.db", "damaged.db", "gone.db"}, folder.path());
  EXPECT_EQ(failed.exitStatus, 2);
  EXPECT_NE(failed.err.find("damaged.db: damaged at byte"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("cannot open gone.db"), std::string::npos) << failed.err;
  EXPECT_FALSE(std::filesystem::exists(folder.file("r.html")));
}

// --output replaces a page, never a database: the input, under whatever
// name, or any other.
TEST(ToolReport, OutputNeverReplacesADatabase) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  writeFile(folder.file("3B.db"), le32(0));
  writeFile(folder.file("old.html"), "old page");
  const std::pair<const char*, const char*> refused[] = {
      {"3A.db", "3A.db is a database; a report never replaces one"},
      {"./3A.db", "./3A.db is a database; a report never replaces one"},
      {"3B.db", "3B.db is a database; a report never replaces one"},
  };
  for (auto [output, message] : refused) {
    ToolResult result = runTool({"report", "-o", output, "3A.db"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1) << output;
    EXPECT_EQ(result.err, "gradebook-tool: " + std::string(message) + "\n");
  }
  EXPECT_EQ(readFile(folder.file("3A.db")), classImage());
  EXPECT_EQ(readFile(folder.file("3B.db")), le32(0));

  ToolResult written = runTool({"report", "--output", "old.html", "3A.db"}, folder.path());
  EXPECT_EQ(written.exitStatus, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(readFile(folder.file("old.html")), runTool({"report", "3A.db"}, folder.path()).out);

  // A page that cannot be written is said so, and the status tells.
  ToolResult unwritable = runTool({"report", "--output=gone/r.html", "3A.db"}, folder.path());
  EXPECT_EQ(unwritable.exitStatus, 2);
  EXPECT_EQ(unwritable.out, "");
  EXPECT_EQ(unwritable.err, "gradebook-tool: cannot open gone/r.html for writing\n");
}

// The values of report's options, checked before any file is read; the
// date printed, the one given or today's.
TEST(ToolReport, OptionValuesAndTheDate) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"), classImage());
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--cards", "--per-page=3"}, "report: cards per page '3' is not 1, 2 or 4"},
      {{"--cards", "--per-page=02"}, "report: cards per page '02' is not 1, 2 or 4"},
      {{"--cards", "--order=name"}, "report: unknown order 'name' (use id or file)"},
      {{"--per-page=4"}, "report: --per-page and --order go only with --cards"},
      {{"--order=file"}, "report: --per-page and --order go only with --cards"},
      {{"--date=2025-02-29"},
       "report: '2025-02-29' is not a date as YYYY-MM-DD, such as 2026-09-01"},
      {{"--date=2026-13-01"},
       "report: '2026-13-01' is not a date as YYYY-MM-DD, such as 2026-09-01"},
      {{"--date=2026-9-01"}, "report: '2026-9-01' is not a date as YYYY-MM-DD, such as 2026-09-01"},
      {{"--date=2026-09-01x"},
       "report: '2026-09-01x' is not a date as YYYY-MM-DD, such as 2026-09-01"},
      {{"--date=+026-09-01"},
       "report: '+026-09-01' is not a date as YYYY-MM-DD, such as 2026-09-01"},
      {{"--date=2026/09/01"},
       "report: '2026/09/01' is not a date as YYYY-MM-DD, such as 2026-09-01"},
  };
  for (const auto& [options, message] : refused) {
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("gone.db");
    ToolResult result = runTool(args, folder.path());
    EXPECT_EQ(result.exitStatus, 2) << message;
    EXPECT_EQ(result.err, "gradebook-tool: " + message +
                              "\ngradebook-tool: Try 'gradebook-tool report --help'.\n");
    EXPECT_EQ(result.out, "");
  }
  for (const char* date : {"2024-02-29", "0001-01-01", "9999-12-31"}) {
    ToolResult result =
        runTool({"report", "--cards", std::string("--date=") + date, "3A.db"}, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(between(result.out, "<span>列印日期：", "</span>"),
              std::vector<std::string>(6, date));
  }
  // Today, by the clock: a day either side of today in UTC, for the time
  // zone.
  ToolResult result = runTool({"report", "3A.db"}, folder.path());
  std::vector<std::string> printed = between(result.out, "<span>列印日期：", "</span>");
  ASSERT_EQ(printed.size(), 1U);
  auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  std::vector<std::string> near;
  for (auto shift : {-1, 0, 1}) {
    std::chrono::year_month_day date{day + std::chrono::days{shift}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    near.emplace_back(text);
  }
  EXPECT_NE(std::find(near.begin(), near.end(), printed.front()), near.end()) << printed.front();
}

// Cards by student ID as the bytes sort, or as the file holds them; with
// --no-rank, no place on any card or on the class's page.
TEST(ToolReport, CardOrderAndNoRank) {
  ScratchFolder folder;
  writeFile(folder.file("3A.db"),
            le32(4) + studentRecord("b", "S2", {70}) + studentRecord("c", big5("甲"), {80}) +
                studentRecord("a", "S10", {90}) + studentRecord("d", "S1", {}));
  const std::pair<std::vector<std::string>, std::vector<std::string>> orders[] = {
      {{"--cards"}, isolated({"d", "a", "b", "c"})},  // 甲 is 0xA5 0xD2, after ASCII
      {{"--cards", "--order=id"}, isolated({"d", "a", "b", "c"})},
      {{"--cards", "--order=file"}, isolated({"b", "c", "a", "d"})},
  };
  for (const auto& [options, names] : orders) {
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("3A.db");
    ToolResult result = runTool(args, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(between(result.out, "<h1>", "</h1>"), names);
    EXPECT_EQ(between(result.out, "<dt>名次</dt><dd>", "</dd>").size(), 4U);
  }
  for (bool cards : {true, false}) {
    std::vector<std::string> args = {"report", "--no-rank", "3A.db"};
    if (cards) {
      args.push_back("--cards");
    }
    ToolResult result = runTool(args, folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out.find("名次"), std::string::npos) << cards;
    EXPECT_NE(result.out.find("<bdi>c</bdi>"), std::string::npos) << cards;
  }
}

}  // namespace
