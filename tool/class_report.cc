#include "tool/class_report.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

#include "text/utf8.h"
#include "tool/class_page.h"
#include "tool/report_style.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"

namespace {

// Nothing may be fetched or run; the stylesheet is the page's own.
constexpr std::string_view kPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// UTF-8 text made safe inside an element or a quoted attribute.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Text from a file (UTF-8) as the page shows it: the real text, a control
// character as U+FFFD, isolated in <bdi> so that no direction it sets or
// overrides reaches the text around it.
std::string isolated(std::string_view utf8) {
  return "<bdi>" + escaped(utf8ForDisplay(utf8)) + "</bdi>";
}

// A student's name or ID, as the page shows it.
std::string shown(std::string_view big5, TextCoder& coder) {
  return isolated(coder.big5Text(big5));
}

// A class's name (its file's, as the command line gave it), as the page
// shows it.
std::string shownClass(const NamedClass& named) { return isolated(named.name); }

// A class's name in the title, which holds no markup: a bidi control is
// shown as U+FFFD there, as a control character is, and the name stands
// between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE, which it can
// then never close early.
std::string titleName(const NamedClass& named) {
  std::string text = utf8ForDisplay(named.name);  // valid UTF-8 throughout
  std::string kept;
  for (std::string_view rest = text; !rest.empty();) {
    utf8::Decoded character = utf8::decode(rest);
    kept +=
        isBidiControl(character.codePoint) ? utf8::kReplacement : rest.substr(0, character.length);
    rest.remove_prefix(character.length);
  }
  return "&#x2068;" + escaped(kept) + "&#x2069;";
}

// The average every figure takes (countedAverage), or "-".
std::string averageText(const Student& student) {
  std::optional<int32_t> average = countedAverage(student.gradeList());
  return average ? std::to_string(*average) : "-";
}

// The cell of grade `slot` (from 0): empty when there is none, and a grade
// outside 0 to 100 with the mark before it and a class of its own (the
// stylesheet wraps it inside its cell however long it is).
std::string gradeCell(std::span<const int32_t> grades, std::size_t slot) {
  if (slot >= grades.size()) {
    return "<td></td>";
  }
  if (limits::gradeInRange(grades[slot])) {
    return "<td>" + std::to_string(grades[slot]) + "</td>";
  }
  return "<td class=\"outside\">" + std::string(kOutsideMark) + std::to_string(grades[slot]) +
         "</td>";
}

// What the mark means, under the title that explains it.
std::string outsideNote() {
  return "<p class=\"note\">" + std::string(kOutsideMark) + " " + std::string(kOutsideTitle) +
         "。</p>\n";
}

// The names of the students with an average, in table order: three at
// most, then how many they are in all ("甲、乙、丙 等 5 人").
std::string namesOf(const AverageHolders& holders) {
  constexpr std::size_t kMostNames = 3;
  const std::vector<std::string>& names = holders.names;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kMostNames; ++i) {
    text += (i == 0 ? "" : "、") + isolated(names[i]);
  }
  if (names.size() > kMostNames) {
    text += " " + peopleCount(names.size());
  }
  return text;
}

void appendTerm(std::string& out, std::string_view term, const std::string& value) {
  out += "<dt>";
  out += term;
  out += "</dt><dd>";
  out += value;
  out += "</dd>\n";
}

void appendSummary(std::string& out, const ClassPage& page) {
  const ClassFigures& figures = page.figures;
  bool graded = !page.averages.empty();
  out += "<dl class=\"summary\">\n";
  appendTerm(out, kHeadCountLabel, std::to_string(page.headCount));
  appendTerm(out, kGradedLabel, std::to_string(figures.graded));
  appendTerm(out, kMeanLabel, figures.mean);
  appendTerm(out, kMedianLabel, figures.median);
  appendTerm(out, kDeviationLabel, figures.standardDeviation);
  appendTerm(out, kPassedLabel, graded ? std::to_string(figures.passed) : "-");
  appendTerm(out, kPassRateLabel, figures.passRate);
  if (graded) {
    for (const auto& [label, holders] :
         {std::pair{kHighestLabel, &page.highest}, std::pair{kLowestLabel, &page.lowest}}) {
      appendTerm(out, label, std::to_string(holders->average) + "（" + namesOf(*holders) + "）");
    }
  }
  out += "</dl>\n";
}

// The averages by band as bars, with each band's count above its bar.
void appendChart(std::string& out, const ClassPage& page) {
  constexpr int64_t kBarWidth = 48;
  constexpr int64_t kGap = 16;
  constexpr int64_t kTallest = 110;
  constexpr int64_t kBase = 135;
  int64_t width = static_cast<int64_t>(kBands.size()) * (kBarWidth + kGap) + kGap;
  out += "<svg class=\"chart\" viewBox=\"0 0 " + std::to_string(width) +
         " 160\" role=\"img\" aria-label=\"" + std::string(kChartTitle) + "\">\n";
  // From the lowest band on the left to the highest on the right.
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    std::size_t band = kBands.size() - 1 - i;
    int64_t count = page.bands.counts[band];
    int64_t height = count * kTallest / page.tallestBand;
    int64_t x = kGap + static_cast<int64_t>(i) * (kBarWidth + kGap);
    int64_t middle = x + kBarWidth / 2;
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(kBase - height) +
           "\" width=\"" + std::to_string(kBarWidth) + "\" height=\"" + std::to_string(height) +
           "\"/>";
    out += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(kBase - height - 4) +
           "\" text-anchor=\"middle\">" + std::to_string(count) + "</text>";
    out += "<text x=\"" + std::to_string(middle) + "\" y=\"" + std::to_string(kBase + 16) +
           "\" text-anchor=\"middle\">" + std::string(kBands[band].label) + "</text>\n";
  }
  out += "<line x1=\"0\" y1=\"" + std::to_string(kBase) + "\" x2=\"" + std::to_string(width) +
         "\" y2=\"" + std::to_string(kBase) + "\"/>\n</svg>\n";
}

void appendSlotMeans(std::string& out, const ClassPage& page) {
  std::string heads;
  std::string means;
  std::string counts;
  std::size_t slot = 0;
  for (const SlotMean& slotMean : page.slotMeans) {
    heads += "<th>成績" + std::to_string(++slot) + "</th>";
    means += "<td>" + slotMean.mean + "</td>";
    counts += "<td>" + std::to_string(slotMean.count) + " 人</td>";
  }
  out += "<h2>" + std::string(kSlotMeansTitle) + "</h2>\n<table class=\"means\">\n<tr><th></th>" +
         heads + "</tr>\n<tr><th>平均</th>" + means + "</tr>\n<tr><th>人數</th>" + counts +
         "</tr>\n</table>\n";
}

// The students in the order of the table: by place, those with the same
// place and those without grades in the order of the file, the latter last.
std::vector<std::size_t> rankedOrder(const std::vector<int64_t>& places) {
  std::vector<std::size_t> order(places.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&places](std::size_t a, std::size_t b) {
    return (places[a] == 0 ? INT64_MAX : places[a]) < (places[b] == 0 ? INT64_MAX : places[b]);
  });
  return order;
}

// The header, repeated on every printed page, names the class too.
void appendTable(std::string& out, const NamedClass& named, TextCoder& coder) {
  std::span<const std::unique_ptr<Student>> students = named.students;
  constexpr int32_t kColumns = 3 + limits::kMaxGrades + 1;
  // Fixed widths for all but the name, which takes the rest of the page.
  out += "<table class=\"students\">\n<colgroup><col class=\"place\"><col class=\"name\">";
  out += "<col class=\"id\"><col span=\"" + std::to_string(limits::kMaxGrades + 1) +
         "\"></colgroup>\n";
  out += "<thead><tr class=\"caption\"><th colspan=\"" + std::to_string(kColumns) + "\">" +
         shownClass(named) + " 學生成績</th></tr>\n";
  out += "<tr><th>名次</th><th class=\"name\">姓名</th><th class=\"id\">學號</th>";
  for (int32_t slot = 1; slot <= limits::kMaxGrades; ++slot) {
    out += "<th>成績" + std::to_string(slot) + "</th>";
  }
  out += "<th>平均</th></tr></thead>\n<tbody>\n";
  std::vector<int64_t> places = placesOf(students);
  for (std::size_t i : rankedOrder(places)) {
    const Student& student = *students[i];
    std::span<const int32_t> grades = student.gradeList().grades();
    out += "<tr><td>" + (places[i] > 0 ? std::to_string(places[i]) : "-") +
           "</td><td class=\"name\">" + shown(student.name(), coder) + "</td><td class=\"id\">" +
           shown(student.studentId(), coder) + "</td>";
    for (std::size_t slot = 0; slot < limits::kMaxGrades; ++slot) {
      out += gradeCell(grades, slot);
    }
    out += "<td>" + averageText(student) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

void appendClass(std::string& out, const NamedClass& named, TextCoder& coder) {
  ClassPage page = classPage(named.students, coder);
  out += "<section class=\"class\">\n<h1>" + shownClass(named) + "</h1>\n";
  out += "<div class=\"overview\">\n";
  appendSummary(out, page);
  if (!page.averages.empty()) {
    appendChart(out, page);
  }
  out += "</div>\n";
  if (named.students.empty()) {
    out += "<p class=\"note\">這個班級沒有學生。</p>\n</section>\n";
    return;
  }
  if (page.averages.empty()) {
    out += "<p class=\"note\">還沒有人有成績。</p>\n";
  } else {
    appendSlotMeans(out, page);
  }
  if (!page.outside.empty()) {
    out += outsideNote();
  }
  appendTable(out, named, coder);
  out += "</section>\n";
}

void appendCard(std::string& out, const NamedClass& named, const Student& student, int64_t place,
                const ClassFigures& figures, TextCoder& coder) {
  out += "<section class=\"card\">\n<p class=\"note\">" + shownClass(named) + " 成績單</p>\n<h1>" +
         shown(student.name(), coder) + "</h1>\n<dl>\n";
  appendTerm(out, "學號", shown(student.studentId(), coder));
  out += "</dl>\n<table class=\"grades\">\n<tr>";
  std::span<const int32_t> grades = student.gradeList().grades();
  std::string row;
  for (std::size_t slot = 0; slot < limits::kMaxGrades; ++slot) {
    out += "<th>成績" + std::to_string(slot + 1) + "</th>";
    row += gradeCell(grades, slot);
  }
  out += "</tr>\n<tr>" + row + "</tr>\n</table>\n";
  if (!std::all_of(grades.begin(), grades.end(), limits::gradeInRange)) {
    out += outsideNote();
  }
  out += "<dl>\n";
  appendTerm(out, "平均", averageText(student));
  appendTerm(out, "名次",
             place > 0 ? "第 " + std::to_string(place) + " 名（共 " +
                             std::to_string(figures.graded) + " 人有成績）"
                       : "尚無成績，不排名次");
  appendTerm(out, kMeanLabel, figures.mean);
  out += "</dl>\n</section>\n";
}

void appendCards(std::string& out, const NamedClass& named, TextCoder& coder) {
  ClassFigures figures = classFigures(gradedAverages(named.students));
  std::vector<int64_t> places = placesOf(named.students);
  for (std::size_t i = 0; i < named.students.size(); ++i) {
    appendCard(out, named, *named.students[i], places[i], figures, coder);
  }
}

}  // namespace

std::string reportPage(std::span<const NamedClass> classes, ReportKind kind, TextCoder& coder) {
  std::string title = kind == ReportKind::kCards ? "成績單" : "成績報表";
  for (const NamedClass& named : classes) {
    title += (&named == &classes.front() ? "：" : "、") + titleName(named);
  }
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"zh-Hant\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
      std::string(kPolicy) +
      "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      title + "</title>\n<style>" + std::string(kReportStyle) + "</style>\n</head>\n<body>\n";
  bool anyStudent = false;
  for (const NamedClass& named : classes) {
    anyStudent = anyStudent || !named.students.empty();
    if (kind == ReportKind::kCards) {
      appendCards(out, named, coder);
    } else {
      appendClass(out, named, coder);
    }
  }
  if (kind == ReportKind::kCards && !anyStudent) {
    out += "<p class=\"note\">沒有學生，沒有成績單。</p>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}
