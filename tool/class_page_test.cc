// One class as stats and the printed report show it, byte for byte: the
// figures, the names that share the best and the worst average, the bars
// scaled to the fullest band, each grade's mean, and grades outside 0 to
// 100 left out of all of them and listed.

#include "tool/class_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/database_file.h"
#include "tests/support/database_image.h"
#include "tool/class_report.h"
#include "tool/class_stats.h"
#include "tool/text_coding.h"

namespace {

// Averages 95 (of 95 alone: 99999 and -1 count nowhere), 100, 90 (89.5
// up), 85, 61, 65, 70 (69.5 up), five at 40 with long names, one student
// without grades and one whose only grade, 101, counts nowhere.
StudentList aClass() {
  // The leading count must match the records that follow: seven here, five from the loop and two
  // after it make 14.
  std::string image = le32(14) + studentRecord("Over", "1", {99999, 95, -1}) +
                      studentRecord("Top <A>", "2", {100, 100}) +
                      studentRecord("Ninety", "3", {90, 89}) + studentRecord("Eighty", "4", {85}) +
                      studentRecord("Sixty a", "5", {60, 61, 62}) +
                      studentRecord("Sixty b", "6", {65}) + studentRecord("Sixty c", "7", {69, 70});
  // Five averages of 40 give the worst average more holders than stats writes out by name, and
  // make the band under 60 the fullest, which sets the scale of the bars.
  for (int i = 1; i <= 5; ++i) {
    image +=
        studentRecord("Alexander Hamilton-" + std::to_string(i), std::to_string(10 + i), {40, 40});
  }
  // These two belong to the class of 14 but not to the 12 with a counted average, so a wrong
  // divisor shows: the mean is 766 / 12 = 63.8, where 766 / 14 would give 54.7.
  image += studentRecord("Nobody", "20", {}) + studentRecord("Void", "21", {101});
  StudentList students;
  // EXPECT and not ASSERT, since a fatal assertion returns without a value and so compiles only in
  // a function that returns void.
  EXPECT_EQ(decodeDatabase(image, 100, students).status, LoadStatus::kLoaded);
  return students;
}

TEST(ClassPage, StatsShowsTheClassAsTheseLines) {
  StudentList students = aClass();
  TextCoder coder;
  // The first grades add up to 669 over 11 students, so 60.8: 99999 and 101 are missing from the
  // sum and from the 11 alike. The fullest band, 5 students, is 50 blocks long, so one student is
  // worth 10. For the worst average two names are written and the remaining three counted, so the
  // number after them means "more" here, while the report's namesOf gives the total.
  EXPECT_EQ(classStats(students, coder),
            "學生人數：14\n"
            "有成績者：12\n"
            "全班平均：63.8\n"
            "及格人數：7\n"
            "最高平均：100  Top <A>\n"
            "最低平均：40  Alexander Hamilton-1、Alexander Hamilton-2 等 3 人\n"
            "\n"
            "平均成績分布\n"
            "  90-100  ██████████████████████████████ 3\n"
            "  80-89   ██████████ 1\n"
            "  70-79   ██████████ 1\n"
            "  60-69   ████████████████████ 2\n"
            "  未滿60  ██████████████████████████████████████████████████ 5\n"
            "\n"
            "各次成績平均\n"
            "  第1次    60.8  （11 人）\n"
            "  第2次    61.5  （10 人）\n"
            "  第3次    62.0  （1 人）\n"
            "  第4次       -  （0 人）\n"
            "  第5次       -  （0 人）\n"
            "  第6次       -  （0 人）\n"
            "\n"
            "不在 0 到 100 之間的成績，不計入平均、名次與統計\n"
            "  Over  第1次  ※99999\n"
            "  Over  第3次  ※-1\n"
            "  Void  第1次  ※101\n");
}

TEST(ClassPage, TheReportShowsTheClassAsThisOverview) {
  StudentList students = aClass();
  TextCoder coder;
  // Empty details mean no weights, so places go by average, and no grade names, so the columns are
  // numbered. The student list has to outlive this object, which only refers to it.
  NamedClass named{"3A", students, {}};
  std::string page =
      reportPage({&named, 1}, {.kind = ReportKind::kClasses, .date = "2026-09-01"}, coder);
  // The slice from here to the student table also takes in the grade means and the note on outside
  // grades, which stand between the two.
  std::size_t start = page.find("<div class=\"overview\">");
  std::size_t end = page.find("<table class=\"students\">");
  // This fails too when the overview is absent: find then gives npos, the largest value, and
  // substr from there would throw.
  ASSERT_LT(start, end);
  // The median of 12 averages lies halfway between the sixth and the seventh, 61 and 65, so 63.0.
  // The deviation divides by all 12 and gives 22.9; dividing by 11 would give 23.9. A bar is count
  // * 110 / 5 high and stands on y 135, so the two students at 60-69 give height 44 and y 91. Five
  // bars of 48, each with a gap of 16 before it, and a last gap make the width 336. The worst
  // average has no names beside it.
  EXPECT_EQ(
      page.substr(start, end - start),
      "<div class=\"overview\">\n"
      "<dl class=\"summary\">\n"
      "<dt>學生人數</dt><dd>14</dd>\n"
      "<dt>有成績者</dt><dd>12</dd>\n"
      "<dt>全班平均</dt><dd>63.8</dd>\n"
      "<dt>中位數</dt><dd>63.0</dd>\n"
      "<dt>標準差</dt><dd>22.9</dd>\n"
      "<dt>及格人數</dt><dd>7</dd>\n"
      "<dt>及格率</dt><dd>58.3%</dd>\n"
      "<dt>最高</dt><dd>100（<bdi>Top &lt;A&gt;</bdi>）</dd>\n"
      "<dt>最低</dt><dd>40</dd>\n"
      "</dl>\n"
      "<svg class=\"chart\" viewBox=\"0 0 336 160\" role=\"img\" aria-label=\"平均成績分布\">\n"
      "<rect x=\"16\" y=\"25\" width=\"48\" height=\"110\"/><text x=\"40\" y=\"21\" "
      "text-anchor=\"middle\">5</text><text x=\"40\" y=\"151\" "
      "text-anchor=\"middle\">未滿60</text>\n"
      "<rect x=\"80\" y=\"91\" width=\"48\" height=\"44\"/><text x=\"104\" y=\"87\" "
      "text-anchor=\"middle\">2</text><text x=\"104\" y=\"151\" "
      "text-anchor=\"middle\">60-69</text>\n"
      "<rect x=\"144\" y=\"113\" width=\"48\" height=\"22\"/><text x=\"168\" y=\"109\" "
      "text-anchor=\"middle\">1</text><text x=\"168\" y=\"151\" "
      "text-anchor=\"middle\">70-79</text>\n"
      "<rect x=\"208\" y=\"113\" width=\"48\" height=\"22\"/><text x=\"232\" y=\"109\" "
      "text-anchor=\"middle\">1</text><text x=\"232\" y=\"151\" "
      "text-anchor=\"middle\">80-89</text>\n"
      "<rect x=\"272\" y=\"69\" width=\"48\" height=\"66\"/><text x=\"296\" y=\"65\" "
      "text-anchor=\"middle\">3</text><text x=\"296\" y=\"151\" "
      "text-anchor=\"middle\">90-100</text>\n"
      "<line x1=\"0\" y1=\"135\" x2=\"336\" y2=\"135\"/>\n"
      "</svg>\n"
      "</div>\n"
      "<h2>各次成績平均</h2>\n"
      "<table class=\"means\">\n"
      "<tr><th></th><th><bdi>成績1</bdi></th><th><bdi>成績2</bdi></th><th><bdi>成績3</bdi></th></"
      "tr>\n"
      "<tr><th>平均</th><td>60.8</td><td>61.5</td><td>62.0</td></tr>\n"
      "<tr><th>人數</th><td>11 人</td><td>10 人</td><td>1 人</td></tr>\n"
      "</table>\n"
      "<p class=\"note\">※ 不在 0 到 100 之間的成績，不計入平均、名次與統計。</p>\n");
  // In the table, the marked grades stand where they are, and the average
  // and place are of the grades counted: Over ranks second of 95, Void
  // unranked among those without grades.
  for (const char* row :
       {"<tr><td>2</td><td class=\"name\"><bdi>Over</bdi></td><td "
        "class=\"id\"><bdi>1</bdi></td><td "
        "class=\"outside\">※99999</td><td>95</td><td class=\"outside\">※-1</td><td>95</td></tr>\n",
        "<tr><td>-</td><td class=\"name\"><bdi>Void</bdi></td><td "
        "class=\"id\"><bdi>21</bdi></td><td "
        "class=\"outside\">※101</td><td class=\"missing\">—</td><td class=\"missing\">—</td><td>-</"
        "td></tr>\n"}) {
    // A row is matched whole, up to its line break, so a cell too many, too few or in the wrong
    // column fails. Where the row stands among the others is not checked here.
    EXPECT_NE(page.find(row), std::string::npos) << row;
  }
  std::string cards =
      reportPage({&named, 1}, {.kind = ReportKind::kCards, .date = "2026-09-01"}, coder);
  // Over fills all three grade columns, so the note on outside grades follows the table directly,
  // with no note on missing grades between. The place is out of 12 and not 14, because only
  // students who have a place are counted.
  EXPECT_NE(
      cards.find("<tr><td class=\"outside\">※99999</td><td>95</td><td "
                 "class=\"outside\">※-1</td></tr>\n</table>\n"
                 "<p class=\"note\">※ 不在 0 到 100 之間的成績，不計入平均、名次與統計。</p>\n"
                 "<dl>\n<dt>平均</dt><dd>95</dd>\n<dt>名次</dt><dd>第 2 名（共 12 人有成績）</dd>"),
      std::string::npos);
}

// A class described in full, with weights: averages 75, 80, 64, none and
// 95; term grades with weights 20, 20, 20, 40: 76, 80 (the missing
// grades' weights left out), 66, none, and none (95 is a fifth grade,
// beyond the weights, and the others are outside 0 to 100).
struct DescribedClass {
  // Owns the students that named refers to, so it must live, unchanged, as long as named is in
  // use.
  StudentList students;
  NamedClass named;
};

DescribedClass describedClass() {
  DescribedClass described;
  // The file's order, B, A, C, D, E, differs from the order by ID and from the order by place, so
  // the tests can tell the three apart. B's term grade is (90*20 + 60*20 + 70*20 + 80*40) / 100 =
  // 76, one more than the plain average. A has only the first two grades, so the divisor is their
  // weights alone: 3200 / 40 = 80.
  std::string image = le32(5) + studentRecord("B", "S2", {90, 60, 70, 80}) +
                      studentRecord("A", "S1", {80, 80}) +
                      studentRecord("C", "S10", {50, 60, 70, 75}) + studentRecord("D", "S0", {}) +
                      studentRecord("E", "S3", {-1, -1, -1, -1, 95});
  EXPECT_EQ(decodeDatabase(image, 100, described.students).status, LoadStatus::kLoaded);
  described.named.name = "3A";
  described.named.students = described.students;
  // In field order: school, term, subject, teacher, grade names, weights. A weight belongs to the
  // grade name at the same position. The angle brackets in the teacher's name make a lack of
  // escaping visible.
  described.named.details = {"木柵國中",
                             "114 學年度第一學期",
                             "數學",
                             "王<老師>",
                             {"第一次段考", "第二次段考", "期末考", "平時成績"},
                             {20, 20, 20, 40}};
  return described;
}

// Both the class page and each card must carry this line, so the tests of both compare with the
// same text. The teacher's name appears in its escaped form.
constexpr const char* kHeading =
    "<p class=\"heading\"><span><bdi>木柵國中</bdi></span><span><bdi>114 學年度第一學期</bdi></"
    "span><span><bdi>數學</bdi></span><span>教師：<bdi>王&lt;老師&gt;</bdi></span><span>列印日期："
    "2026-09-01</span></p>\n";

TEST(ClassReport, TheDetailsHeadThePageAndTheTermGradeRanks) {
  DescribedClass described = describedClass();
  TextCoder coder;
  std::string page = reportPage({&described.named, 1},
                                {.kind = ReportKind::kClasses, .date = "2026-09-01"}, coder);
  EXPECT_NE(
      page.find("<section class=\"class\">\n" + std::string(kHeading) + "<h1><bdi>3A</bdi></h1>\n"),
      std::string::npos);
  // Five columns: the four named, and the fifth that E has.
  const char* heads =
      "<th><bdi>第一次段考</bdi></th><th><bdi>第二次段考</bdi></th><th><bdi>期末考</bdi></"
      "th><th><bdi>平時成績</bdi></th><th><bdi>成績5</bdi></th>";
  // The table of grade means begins its header with an empty cell, which tells it apart from the
  // student table checked next. Both must use the same column names.
  EXPECT_NE(page.find("<tr><th></th>" + std::string(heads) + "</tr>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>名次</th><th class=\"name\">姓名</th><th class=\"id\">學號</th>" +
                      std::string(heads) + "<th>平均</th><th>學期成績</th></tr>"),
            std::string::npos);
  // By term grade, not by average: E's 95 has no term grade.
  std::size_t start = page.find("<tbody>\n");
  // The table of means is written without a tbody, so the first closing tag found is that of the
  // student table.
  std::size_t end = page.find("</tbody>");
  ASSERT_LT(start, end);
  // D and E have no place, so they come last and keep the file's order between them, although E's
  // average of 95 is the highest in the class. C's average of 63.75 shows as 64. Short grade lists
  // are filled up with the missing mark to five columns.
  EXPECT_EQ(
      page.substr(start, end - start),
      "<tbody>\n"
      "<tr><td>1</td><td class=\"name\"><bdi>A</bdi></td><td class=\"id\"><bdi>S1</bdi></td>"
      "<td>80</td><td>80</td><td class=\"missing\">—</td><td class=\"missing\">—</td><td "
      "class=\"missing\">—</td><td>80</td><td>80</td></tr>\n"
      "<tr><td>2</td><td class=\"name\"><bdi>B</bdi></td><td class=\"id\"><bdi>S2</bdi></td>"
      "<td>90</td><td>60</td><td>70</td><td>80</td><td class=\"missing\">—</td><td>75</td><td>"
      "76</td></tr>\n"
      "<tr><td>3</td><td class=\"name\"><bdi>C</bdi></td><td class=\"id\"><bdi>S10</bdi></td>"
      "<td>50</td><td>60</td><td>70</td><td>75</td><td class=\"missing\">—</td><td>64</td><td>"
      "66</td></tr>\n"
      "<tr><td>-</td><td class=\"name\"><bdi>D</bdi></td><td class=\"id\"><bdi>S0</bdi></td>"
      "<td class=\"missing\">—</td><td class=\"missing\">—</td><td class=\"missing\">—</"
      "td><td class=\"missing\">—</td><td class=\"missing\">—</td><td>-</td><td>-</td></tr>\n"
      "<tr><td>-</td><td class=\"name\"><bdi>E</bdi></td><td class=\"id\"><bdi>S3</bdi></td>"
      "<td class=\"outside\">※-1</td><td class=\"outside\">※-1</td><td class=\"outside\">※-1</"
      "td><td class=\"outside\">※-1</td><td>95</td><td>95</td><td>-</td></tr>\n");
  // The first note leaves out the weights because the second explains them. A card has no such
  // second note, so there the clause about the weight is joined to the first.
  EXPECT_NE(
      page.find("</table>\n<p class=\"note\">「—」表示沒有這項成績。</p>\n"
                "<p class=\"note\">學期成績：各項成績依權重（<bdi>第一次段考</bdi> 20、<bdi>"
                "第二次段考</bdi> 20、<bdi>期末考</bdi> 20、<bdi>平時成績</bdi> 40）加權平均；"
                "沒有的成績，它的權重不計。</p>\n</section>"),
      std::string::npos);
}

// Without details a page is headed with the date alone, and nothing of a
// term grade shows; without places the table goes by student ID.
TEST(ClassReport, WithoutDetailsOrPlaces) {
  DescribedClass described = describedClass();
  // This drops the weights as well as the names, so the students who had a term grade lose it too.
  described.named.details = {};
  TextCoder coder;
  std::string page =
      reportPage({&described.named, 1},
                 {.kind = ReportKind::kClasses, .date = "2026-09-01", .ranked = false}, coder);
  EXPECT_NE(page.find("<section class=\"class\">\n<p class=\"heading\"><span>列印日期：2026-09-"
                      "01</span></p>\n<h1>"),
            std::string::npos);
  // The place is searched for as a whole header cell, because the note on outside grades, which
  // E's -1 brings onto this page, contains the bare word as well.
  for (const char* absent : {"學期成績", "權重", "<th>名次</th>", "<col class=\"place\">"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(page.find("<th class=\"name\">姓名</th><th class=\"id\">學號</th><th><bdi>成績1</bdi>"),
            std::string::npos);
  std::vector<std::string> ids;
  // Collects the IDs in the order of the rows. Each search starts one past the last hit, or it
  // would find the same cell for ever.
  for (std::size_t at = page.find("<td class=\"id\"><bdi>"); at != std::string::npos;
       at = page.find("<td class=\"id\"><bdi>", at + 1)) {
    std::size_t from = at + std::string_view("<td class=\"id\"><bdi>").size();
    // The next '<' begins the closing tag: an ID's own '<' would have been escaped, so it cannot
    // cut the ID short.
    ids.push_back(page.substr(from, page.find('<', from) - from));
  }
  // As the bytes sort: S10 before S2.
  EXPECT_EQ(ids, (std::vector<std::string>{"S0", "S1", "S10", "S2", "S3"}));
}

// The cards' sections in page order, each with the sheet it is on.
std::vector<std::pair<std::size_t, std::string>> cardsOf(const std::string& page) {
  std::vector<std::pair<std::size_t, std::string>> cards;
  // Sheets opened so far: cards on the first sheet get 1, and a card outside any sheet before it
  // would get 0.
  std::size_t sheet = 0;
  // Visits every tag in page order, so a sheet is counted before the cards inside it are reached.
  for (std::size_t at = 0; (at = page.find("<", at)) != std::string::npos; ++at) {
    // The numbers 18 and 22 are the lengths of the two literals and must change with them. This
    // one ends at the space before the per-page class, so it matches a sheet of any size.
    if (page.compare(at, 18, "<div class=\"sheet ") == 0) {
      ++sheet;
    } else if (page.compare(at, 22, "<section class=\"card\">") == 0) {
      // A card holds no section of its own, so the next closing tag is the card's.
      std::size_t end = page.find("</section>", at);
      cards.emplace_back(sheet, page.substr(at, end - at));
    }
  }
  return cards;
}

TEST(ClassReport, CardsBySheetInOrderWithTheDetails) {
  DescribedClass described = describedClass();
  TextCoder coder;
  struct Case {
    int perPage;
    CardOrder order;
    bool ranked;
    std::vector<std::size_t> sheets;  // of each card in turn
    std::vector<const char*> ids;
  };
  // Five cards do not fill sheets of two or four, so those cases also cover a last sheet that is
  // only partly used: two to a sheet gives 2, 2 and 1 cards. The middle case keeps the file's
  // order, and the last one turns places off.
  const Case cases[] = {
      {2, CardOrder::kId, true, {1, 1, 2, 2, 3}, {"S0", "S1", "S10", "S2", "S3"}},
      {4, CardOrder::kFile, true, {1, 1, 1, 1, 2}, {"S2", "S1", "S10", "S0", "S3"}},
      {1, CardOrder::kId, false, {1, 2, 3, 4, 5}, {"S0", "S1", "S10", "S2", "S3"}},
  };
  for (const Case& c : cases) {
    ReportOptions options{ReportKind::kCards, "2026-09-01", c.perPage, c.order, c.ranked};
    std::string page = reportPage({&described.named, 1}, options, coder);
    EXPECT_NE(page.find("<div class=\"sheet per-" + std::to_string(c.perPage) + "\">"),
              std::string::npos);
    std::vector<std::pair<std::size_t, std::string>> cards = cardsOf(page);
    // Fatal, because the loop below uses the card's index to read the expected sheets and IDs.
    ASSERT_EQ(cards.size(), c.ids.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const auto& [sheet, card] = cards[i];
      EXPECT_EQ(sheet, c.sheets[i]) << i;
      // The closing tags are part of the match, so that S1 is not found in the card of S10.
      EXPECT_NE(card.find("<dt>學號</dt><dd><bdi>" + std::string(c.ids[i]) + "</bdi></dd>"),
                std::string::npos)
          << i;
      // The first line break ends the section's opening tag, so the heading has to be the very
      // next thing on the card and not just somewhere in it.
      EXPECT_EQ(card.find(kHeading), card.find('\n') + 1) << card;
      EXPECT_NE(card.find("<th><bdi>第一次段考</bdi></th>"), std::string::npos);
      EXPECT_NE(card.find("</dl>\n<div class=\"comment\">導師評語</div>\n<p "
                          "class=\"signature\">家長簽章：</p>\n"),
                std::string::npos);
      // Compares two bools: the place is absent exactly when the case is unranked. The tags are
      // needed because E's card holds the bare word in its note on outside grades.
      EXPECT_EQ(card.find("<dt>名次</dt>") == std::string::npos, !c.ranked) << card;
    }
  }
  // A's card: the term grade and the place by it, of the three placed, and
  // that the missing grades' weights are left out.
  std::vector<std::pair<std::size_t, std::string>> cards = cardsOf(
      reportPage({&described.named, 1}, {.kind = ReportKind::kCards, .date = "2026-09-01"}, coder));
  // A is second and E last both by ID and in the file, so the indexes 1 and 4 hold for either
  // order. The class mean is (75 + 80 + 64 + 95) / 4 = 78.5: E's average counts in it, although E
  // is not one of the three with a place.
  EXPECT_NE(
      cards[1].second.find("<p class=\"note\">「—」表示沒有這項成績，學期成績不計它的權重。</"
                           "p>\n<dl>\n<dt>平均</dt><dd>80</dd>\n<dt>學期成績</dt><dd>80</dd>\n"
                           "<dt>名次</dt><dd>第 1 名（共 3 人有學期成績）</dd>\n<dt>全班平均</"
                           "dt><dd>78.5</dd>\n</dl>"),
      std::string::npos)
      << cards[1].second;
  // E has grades but no term grade, so no place.
  EXPECT_NE(
      cards[4].second.find("<dt>學期成績</dt><dd>-</dd>\n<dt>名次</dt><dd>沒有學期成績，不排名次</"
                           "dd>"),
      std::string::npos)
      << cards[4].second;
}

// A long name is set smaller on its card, so that it wraps within the card.
TEST(ClassReport, ALongNameIsSetSmallerOnItsCard) {
  // The two names lie on either side of the limit: 20 characters still get the normal size, and 21
  // is the first length that is set smaller.
  std::string image = le32(2) + studentRecord(std::string(20, 'Q'), "1", {50}) +
                      studentRecord(std::string(21, 'Q'), "2", {50});
  StudentList students;
  ASSERT_EQ(decodeDatabase(image, 100, students).status, LoadStatus::kLoaded);
  NamedClass named{"3A", students, {}};
  TextCoder coder;
  std::string page =
      reportPage({&named, 1}, {.kind = ReportKind::kCards, .date = "2026-09-01"}, coder);
  // The plain tag is matched, so this fails if the shorter name is given the class for long ones.
  EXPECT_NE(page.find("<h1><bdi>" + std::string(20, 'Q') + "</bdi></h1>"), std::string::npos);
  EXPECT_NE(page.find("<h1 class=\"long\"><bdi>" + std::string(21, 'Q') + "</bdi></h1>"),
            std::string::npos);
}

}  // namespace
