// One class as stats and the printed report show it, byte for byte: the
// figures, the names that share the best and the worst average, the bars
// scaled to the fullest band, each grade's mean, and grades outside 0 to
// 100 left out of all of them and listed.

#include "tool/class_page.h"

#include <gtest/gtest.h>

#include <string>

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
  std::string image = le32(14) + studentRecord("Over", "1", {99999, 95, -1}) +
                      studentRecord("Top <A>", "2", {100, 100}) +
                      studentRecord("Ninety", "3", {90, 89}) + studentRecord("Eighty", "4", {85}) +
                      studentRecord("Sixty a", "5", {60, 61, 62}) +
                      studentRecord("Sixty b", "6", {65}) + studentRecord("Sixty c", "7", {69, 70});
  for (int i = 1; i <= 5; ++i) {
    image +=
        studentRecord("Alexander Hamilton-" + std::to_string(i), std::to_string(10 + i), {40, 40});
  }
  image += studentRecord("Nobody", "20", {}) + studentRecord("Void", "21", {101});
  StudentList students;
  EXPECT_EQ(decodeDatabase(image, 100, students).status, LoadStatus::kLoaded);
  return students;
}

TEST(ClassPage, StatsShowsTheClassAsTheseLines) {
  StudentList students = aClass();
  TextCoder coder;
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
  NamedClass named{"3A", students, {}};
  std::string page = reportPage({&named, 1}, {.kind = ReportKind::kClasses, .date = "2026-09-01"}, coder);
  std::size_t start = page.find("<div class=\"overview\">");
  std::size_t end = page.find("<table class=\"students\">");
  ASSERT_LT(start, end);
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
      "<tr><th></th><th><bdi>成績1</bdi></th><th><bdi>成績2</bdi></th><th><bdi>成績3</bdi></th></tr>\n"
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
    EXPECT_NE(page.find(row), std::string::npos) << row;
  }
  std::string cards = reportPage({&named, 1}, {.kind = ReportKind::kCards, .date = "2026-09-01"}, coder);
  EXPECT_NE(
      cards.find("<tr><td class=\"outside\">※99999</td><td>95</td><td "
                 "class=\"outside\">※-1</td></tr>\n</table>\n"
                 "<p class=\"note\">※ 不在 0 到 100 之間的成績，不計入平均、名次與統計。</p>\n"
                 "<dl>\n<dt>平均</dt><dd>95</dd>\n<dt>名次</dt><dd>第 2 名（共 12 人有成績）</dd>"),
      std::string::npos);
}

}  // namespace
