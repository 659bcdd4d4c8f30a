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

// A figure, or "-" where there is none.
std::string figureText(std::optional<int32_t> figure) {
  return figure ? std::to_string(*figure) : "-";
}

// The average every figure takes (countedAverage), or "-".
std::string averageText(const Student& student) {
  return figureText(countedAverage(student.gradeList()));
}

// What stands for a grade the student does not have.
constexpr std::string_view kMissingMark = "—";

// What the mark means, under a table or on a card: there, where the class
// has weights, that the grade's weight is left out too.
std::string missingNote(bool weightLeftOut) {
  return "<p class=\"note\">「" + std::string(kMissingMark) + "」表示沒有這項成績" +
         (weightLeftOut ? "，學期成績不計它的權重" : "") + "。</p>\n";
}

// The cell of grade `slot` (from 0): the mark when there is none, and a
// grade outside 0 to 100 with the mark before it and a class of its own
// (the stylesheet wraps it inside its cell however long it is).
std::string gradeCell(std::span<const int32_t> grades, std::size_t slot) {
  if (slot >= grades.size()) {
    return "<td class=\"missing\">" + std::string(kMissingMark) + "</td>";
  }
  if (limits::gradeInRange(grades[slot])) {
    return "<td>" + std::to_string(grades[slot]) + "</td>";
  }
  return "<td class=\"outside\">" + std::string(kOutsideMark) + std::to_string(grades[slot]) +
         "</td>";
}

// How many grade columns a class shows: every named grade, and every slot
// a student of the class holds.
std::size_t gradeColumns(const NamedClass& named) {
  std::size_t columns = named.details.gradeNames.size();
  for (const auto& student : named.students) {
    columns = std::max(columns, student->gradeList().grades().size());
  }
  return columns;
}

// The heading cells of the grade columns, each named from the details.
std::string gradeHeads(const ClassDetails& details, std::size_t columns) {
  std::string heads;
  for (std::size_t slot = 0; slot < columns; ++slot) {
    heads += "<th>" + isolated(gradeName(details, slot)) + "</th>";
  }
  return heads;
}

// The class's details and the date of printing, at the head of a class's
// page and of each card: only the details there are.
std::string headingLine(const ClassDetails& details, const std::string& date) {
  std::string out = "<p class=\"heading\">";
  for (const std::string* detail : {&details.school, &details.term, &details.subject}) {
    if (!detail->empty()) {
      out += "<span>" + isolated(*detail) + "</span>";
    }
  }
  if (!details.teacher.empty()) {
    out += "<span>教師：" + isolated(details.teacher) + "</span>";
  }
  return out + "<span>列印日期：" + date + "</span></p>\n";
}

// How the term grade is made, for the foot of a class's table.
std::string termNote(const ClassDetails& details) {
  std::string weights;
  for (std::size_t slot = 0; slot < details.weights.size(); ++slot) {
    weights += (slot == 0 ? "" : "、") + isolated(gradeName(details, slot)) + " " +
               std::to_string(details.weights[slot]);
  }
  return "<p class=\"note\">" + std::string(kTermGradeLabel) + "：各項成績依權重（" + weights +
         "）加權平均；沒有的成績，它的權重不計。</p>\n";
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
  // The lowest without names: the page may reach parents.
  if (graded) {
    appendTerm(out, kHighestLabel,
               std::to_string(page.highest.average) + "（" + namesOf(page.highest) + "）");
    appendTerm(out, kLowestLabel, std::to_string(page.lowest.average));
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

void appendSlotMeans(std::string& out, const ClassPage& page, const NamedClass& named,
                     std::size_t columns) {
  std::string means;
  std::string counts;
  for (std::size_t slot = 0; slot < columns; ++slot) {
    means += "<td>" + page.slotMeans[slot].mean + "</td>";
    counts += "<td>" + std::to_string(page.slotMeans[slot].count) + " 人</td>";
  }
  out += "<h2>" + std::string(kSlotMeansTitle) + "</h2>\n<table class=\"means\">\n<tr><th></th>" +
         gradeHeads(named.details, columns) + "</tr>\n<tr><th>平均</th>" + means +
         "</tr>\n<tr><th>人數</th>" + counts + "</tr>\n</table>\n";
}

// The students in the file's order.
std::vector<std::size_t> fileOrder(std::span<const std::unique_ptr<Student>> students) {
  std::vector<std::size_t> order(students.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  return order;
}

// The students by student ID, as the bytes sort (std::string compares them
// unsigned); those with the same ID in the file's order.
std::vector<std::size_t> idOrder(std::span<const std::unique_ptr<Student>> students) {
  std::vector<std::size_t> order = fileOrder(students);
  std::stable_sort(order.begin(), order.end(), [students](std::size_t a, std::size_t b) {
    return students[a]->studentId() < students[b]->studentId();
  });
  return order;
}

// The students in the order of the table: by place, those with the same
// place and those without a place in the order of the file, the latter
// last; without places, by student ID.
std::vector<std::size_t> tableOrder(std::span<const std::unique_ptr<Student>> students,
                                    const std::vector<int64_t>& places, bool ranked) {
  if (!ranked) {
    return idOrder(students);
  }
  std::vector<std::size_t> order = fileOrder(students);
  std::stable_sort(order.begin(), order.end(), [&places](std::size_t a, std::size_t b) {
    return (places[a] == 0 ? INT64_MAX : places[a]) < (places[b] == 0 ? INT64_MAX : places[b]);
  });
  return order;
}

// True when a student of the class lacks a grade the class shows.
bool anyMissing(std::span<const std::unique_ptr<Student>> students, std::size_t columns) {
  return std::any_of(students.begin(), students.end(), [columns](const auto& student) {
    return student->gradeList().grades().size() < columns;
  });
}

// The header, repeated on every printed page, names the class too; the
// notes under the table say what a mark in it means.
void appendTable(std::string& out, const NamedClass& named, std::size_t columns,
                 const ReportOptions& options, TextCoder& coder) {
  std::span<const std::unique_ptr<Student>> students = named.students;
  std::span<const int32_t> weights = named.details.weights;
  std::size_t figureColumns = weights.empty() ? 1 : 2;
  std::size_t allColumns = (options.ranked ? 3 : 2) + columns + figureColumns;
  // Fixed widths for all but the name, which takes the rest of the page.
  out += "<table class=\"students\">\n<colgroup>";
  out += options.ranked ? "<col class=\"place\">" : "";
  out += "<col class=\"name\"><col class=\"id\"><col span=\"" +
         std::to_string(columns + figureColumns) + "\"></colgroup>\n";
  out += "<thead><tr class=\"caption\"><th colspan=\"" + std::to_string(allColumns) + "\">" +
         shownClass(named) + " 學生成績</th></tr>\n<tr>";
  out += options.ranked ? "<th>名次</th>" : "";
  out += "<th class=\"name\">姓名</th><th class=\"id\">學號</th>" +
         gradeHeads(named.details, columns) + "<th>平均</th>";
  out += weights.empty() ? "" : "<th>" + std::string(kTermGradeLabel) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  std::vector<int64_t> places = placesOf(students, weights);
  for (std::size_t i : tableOrder(students, places, options.ranked)) {
    const Student& student = *students[i];
    std::span<const int32_t> grades = student.gradeList().grades();
    out += "<tr>";
    out +=
        options.ranked ? "<td>" + (places[i] > 0 ? std::to_string(places[i]) : "-") + "</td>" : "";
    out += "<td class=\"name\">" + shown(student.name(), coder) + "</td><td class=\"id\">" +
           shown(student.studentId(), coder) + "</td>";
    for (std::size_t slot = 0; slot < columns; ++slot) {
      out += gradeCell(grades, slot);
    }
    out += "<td>" + averageText(student) + "</td>";
    out += weights.empty() ? ""
                           : "<td>" + figureText(termGrade(student.gradeList(), weights)) + "</td>";
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
  if (anyMissing(students, columns)) {
    out += missingNote(false);
  }
  if (!weights.empty()) {
    out += termNote(named.details);
  }
}

void appendClass(std::string& out, const NamedClass& named, const ReportOptions& options,
                 TextCoder& coder) {
  ClassPage page = classPage(named.students, coder);
  std::size_t columns = gradeColumns(named);
  out += "<section class=\"class\">\n" + headingLine(named.details, options.date) + "<h1>" +
         shownClass(named) + "</h1>\n";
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
    appendSlotMeans(out, page, named, columns);
  }
  if (!page.outside.empty()) {
    out += outsideNote();
  }
  appendTable(out, named, columns, options, coder);
  out += "</section>\n";
}

// What every card of a class shares.
struct CardClass {
  const NamedClass& named;
  std::size_t columns;
  std::string mean;    // the class's mean of averages
  int64_t placed = 0;  // how many students have a place
  const ReportOptions& options;
};

// A name longer than this many characters is set smaller on a card, so
// that it takes few lines of the card's share of the page.
constexpr std::size_t kShortName = 20;

std::size_t characterCount(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;  // not a continuation byte
  }));
}

// A card's place among the `placed` students who have one, that is a
// grade, or where the class has weights, a term grade; without one, why not.
std::string placeText(int64_t place, int64_t placed, bool weighted) {
  if (place > 0) {
    return "第 " + std::to_string(place) + " 名（共 " + std::to_string(placed) + " 人有" +
           (weighted ? "學期成績" : "成績") + "）";
  }
  return weighted ? "沒有學期成績，不排名次" : "尚無成績，不排名次";
}

void appendCard(std::string& out, const CardClass& card, const Student& student, int64_t place,
                TextCoder& coder) {
  const ClassDetails& details = card.named.details;
  bool longName = characterCount(coder.big5Text(student.name())) > kShortName;
  out += "<section class=\"card\">\n" + headingLine(details, card.options.date) +
         "<p class=\"note\">" + shownClass(card.named) + " 成績單</p>\n<h1" +
         (longName ? " class=\"long\"" : "") + ">" + shown(student.name(), coder) + "</h1>\n<dl>\n";
  appendTerm(out, "學號", shown(student.studentId(), coder));
  out += "</dl>\n";
  std::span<const int32_t> grades = student.gradeList().grades();
  if (card.columns > 0) {
    std::string row;
    for (std::size_t slot = 0; slot < card.columns; ++slot) {
      row += gradeCell(grades, slot);
    }
    out += "<table class=\"grades\">\n<tr>" + gradeHeads(details, card.columns) + "</tr>\n<tr>" +
           row + "</tr>\n</table>\n";
  }
  if (!std::all_of(grades.begin(), grades.end(), limits::gradeInRange)) {
    out += outsideNote();
  }
  if (grades.size() < card.columns) {
    out += missingNote(!details.weights.empty());
  }
  out += "<dl>\n";
  appendTerm(out, "平均", averageText(student));
  if (!details.weights.empty()) {
    appendTerm(out, kTermGradeLabel, figureText(termGrade(student.gradeList(), details.weights)));
  }
  if (card.options.ranked) {
    appendTerm(out, "名次", placeText(place, card.placed, !details.weights.empty()));
  }
  appendTerm(out, kMeanLabel, card.mean);
  out +=
      "</dl>\n<div class=\"comment\">導師評語</div>\n<p class=\"signature\">家長簽章：</p>\n"
      "</section>\n";
}

// The class's cards, perPage to a sheet; a class starts a sheet of its own.
void appendCards(std::string& out, const NamedClass& named, const ReportOptions& options,
                 TextCoder& coder) {
  std::vector<int64_t> places = placesOf(named.students, named.details.weights);
  CardClass card{named, gradeColumns(named), classFigures(gradedAverages(named.students)).mean,
                 std::count_if(places.begin(), places.end(), [](int64_t p) { return p > 0; }),
                 options};
  std::string sheet = "<div class=\"sheet per-" + std::to_string(options.perPage) + "\">\n";
  std::size_t onSheet = 0;
  for (std::size_t i :
       options.order == CardOrder::kId ? idOrder(named.students) : fileOrder(named.students)) {
    if (onSheet == 0) {
      out += sheet;
    }
    appendCard(out, card, *named.students[i], places[i], coder);
    if (++onSheet == static_cast<std::size_t>(options.perPage)) {
      out += "</div>\n";
      onSheet = 0;
    }
  }
  if (onSheet > 0) {
    out += "</div>\n";
  }
}

}  // namespace

std::string reportPage(std::span<const NamedClass> classes, const ReportOptions& options,
                       TextCoder& coder) {
  ReportKind kind = options.kind;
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
      appendCards(out, named, options, coder);
    } else {
      appendClass(out, named, options, coder);
    }
  }
  if (kind == ReportKind::kCards && !anyStudent) {
    out += "<p class=\"note\">沒有學生，沒有成績單。</p>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}
