// One class as stats and the printed report show it, byte for byte: the
// figures, the names that share the best and the worst average, the bars
// scaled to the fullest band, the averages above 100, each grade's mean.

#include "tool/class_page.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/database_file.h"
#include "tests/support/database_image.h"
#include "tool/class_report.h"
#include "tool/class_stats.h"
#include "tool/text_coding.h"

namespace {

// Averages 150 (above every band), 100, 90 (89.5 up), 85, 61, 65, 70 (69.5
// up), five at 40 with long names, and one student without grades.
StudentList aClass() {
  std::string image = le32(13) + studentRecord("Over", "1", {150}) +
                      studentRecord("Top <A>", "2", {100, 100}) +
                      studentRecord("Ninety", "3", {90, 89}) + studentRecord("Eighty", "4", {85}) +
                      studentRecord("Sixty a", "5", {60, 61, 62}) +
                      studentRecord("Sixty b", "6", {65}) + studentRecord("Sixty c", "7", {69, 70});
  for (int i = 1; i <= 5; ++i) {
    image +=
        studentRecord("Alexander Hamilton-" + std::to_string(i), std::to_string(10 + i), {40, 40});
  }
  image += studentRecord("Nobody", "20", {});
  StudentList students;
  EXPECT_EQ(decodeDatabase(image, 100, students).status, LoadStatus::kLoaded);
  return students;
}

TEST(ClassPage, StatsShowsTheClassAsTheseLines) {
  StudentList students = aClass();
  TextCoder coder;
  EXPECT_EQ(classStats(students, coder),
            "學生人數：13\n"
            "有成績者：12\n"
            "全班平均：68.4\n"
            "及格人數：7\n"
            "最高平均：150  Over\n"
            "最低平均：40  Alexander Hamilton-1、Alexander Hamilton-2 等 3 人\n"
            "\n"
            "平均成績分布\n"
            "  90-100  ████████████████████ 2\n"
            "  80-89   ██████████ 1\n"
            "  70-79   ██████████ 1\n"
            "  60-69   ████████████████████ 2\n"
            "  未滿60  ██████████████████████████████████████████████████ 5\n"
            "  （另有 1 人平均超過 100，不在表內）\n"
            "\n"
            "各次成績平均\n"
            "  第1次    68.3  （12 人）\n"
            "  第2次    57.8  （9 人）\n"
            "  第3次    62.0  （1 人）\n"
            "  第4次       -  （0 人）\n"
            "  第5次       -  （0 人）\n"
            "  第6次       -  （0 人）\n");
}

TEST(ClassPage, TheReportShowsTheClassAsThisOverview) {
  StudentList students = aClass();
  TextCoder coder;
  NamedClass named{"3A", students};
  std::string page = reportPage({&named, 1}, ReportKind::kClasses, coder);
  std::size_t start = page.find("<div class=\"overview\">");
  std::size_t end = page.find("<table class=\"students\">");
  ASSERT_LT(start, end);
  EXPECT_EQ(
      page.substr(start, end - start),
      "<div class=\"overview\">\n"
      "<dl class=\"summary\">\n"
      "<dt>學生人數</dt><dd>13</dd>\n"
      "<dt>有成績者</dt><dd>12</dd>\n"
      "<dt>全班平均</dt><dd>68.4</dd>\n"
      "<dt>中位數</dt><dd>63.0</dd>\n"
      "<dt>標準差</dt><dd>32.3</dd>\n"
      "<dt>及格人數</dt><dd>7</dd>\n"
      "<dt>及格率</dt><dd>58.3%</dd>\n"
      "<dt>最高</dt><dd>150（<bdi>Over</bdi>）</dd>\n"
      "<dt>最低</dt><dd>40（<bdi>Alexander Hamilton-1</bdi>、<bdi>Alexander Hamilton-2</bdi>、"
      "<bdi>Alexander Hamilton-3</bdi> 等 5 人）</dd>\n"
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
      "<rect x=\"272\" y=\"91\" width=\"48\" height=\"44\"/><text x=\"296\" y=\"87\" "
      "text-anchor=\"middle\">2</text><text x=\"296\" y=\"151\" "
      "text-anchor=\"middle\">90-100</text>\n"
      "<line x1=\"0\" y1=\"135\" x2=\"336\" y2=\"135\"/>\n"
      "</svg>\n"
      "<p class=\"note\">另有 1 人平均超過 100，不在圖內。</p>\n"
      "</div>\n"
      "<h2>各次成績平均</h2>\n"
      "<table class=\"means\">\n"
      "<tr><th></th><th>成績1</th><th>成績2</th><th>成績3</th><th>成績4</th><th>成績5</"
      "th><th>成績6</th></tr>\n"
      "<tr><th>平均</th><td>68.3</td><td>57.8</td><td>62.0</td><td>-</td><td>-</td><td>-</td></"
      "tr>\n"
      "<tr><th>人數</th><td>12 人</td><td>9 人</td><td>1 人</td><td>0 人</td><td>0 人</td><td>0 "
      "人</td></tr>\n"
      "</table>\n");
}

}  // namespace
