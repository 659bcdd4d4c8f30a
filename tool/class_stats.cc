#include "tool/class_stats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text/utf8.h"
#include "tool/class_figures.h"
#include "tool/class_page.h"
#include "tool/shown_text.h"
#include "tool/text_coding.h"

namespace {

constexpr std::size_t kScreenWidth = 80;
// A grade's heading takes at most this many columns.
constexpr std::size_t kMostHeadingColumns = 30;
// With weights: the class's mean term grade, how each is made, and each
// grade's weight.
constexpr std::string_view kClassTermGradeLabel = "全班學期成績";
constexpr std::string_view kTermGradeNote =
    "（學期成績：各次成績依權重加權平均，缺少的成績不計其權重）";
constexpr std::string_view kWeightLabel = "權重";
constexpr int64_t kBarEighths = int64_t{50} * 8;  // the widest bar: 50 columns
// The characters of a shown text (shownText) with the columns each takes:
// an escape counts as one, of one column a byte, so that a cut never
// splits it.
std::vector<std::pair<std::string_view, std::size_t>> characters(std::string_view text) {
  std::vector<std::pair<std::string_view, std::size_t>> result;
  while (!text.empty()) {
    std::size_t length = shownUnitLength(text);
    utf8::Decoded character = utf8::decode(text.substr(0, length));
    bool single = character.length == length;
    result.emplace_back(text.substr(0, length),
                        single ? characterColumns(character.codePoint) : length);
    text.remove_prefix(length);
  }
  return result;
}

std::size_t widthOf(std::string_view text) {
  std::size_t width = 0;
  for (const auto& character : characters(text)) {
    width += character.second;
  }
  return width;
}

// `text` (shown text) cut to at most `width` columns, with "..." at the end
// when it had to be cut.
std::string fitted(std::string_view text, std::size_t width) {
  if (widthOf(text) <= width) {
    return std::string(text);
  }
  std::string out;
  std::size_t used = 0;
  for (const auto& [bytes, taken] : characters(text)) {
    if (used + taken + 3 > width) {
      break;
    }
    out.append(bytes);
    used += taken;
  }
  return out + "...";
}

// The names, shown and fitted to `width` columns; "等 N 人" says how many
// more there are.
std::string namesLine(const std::vector<std::string>& texts, std::size_t width) {
  std::vector<std::string> names;
  names.reserve(texts.size());
  for (const std::string& text : texts) {
    names.push_back(shownText(text));
  }
  std::string line = fitted(names.front(), names.size() > 1 ? width - 10 : width);
  for (std::size_t i = 1; i < names.size(); ++i) {
    std::string more = peopleCount(names.size() - i);
    std::string next = line + "、" + names[i];
    std::string after = i + 1 < names.size() ? "、" + more : "";
    if (widthOf(next + after) > width) {
      line += " ";
      line += more;
      return line;
    }
    line = next;
  }
  return line;
}

// `text` padded with spaces to `width` columns, on the left or the right.
std::string padded(std::string_view text, std::size_t width, bool right) {
  std::string padding(width - std::min(width, widthOf(text)), ' ');
  return right ? padding + std::string(text) : std::string(text) + padding;
}

// A bar of `count` against the widest `most`, in eighths of a column; at
// least one eighth for a count above zero.
std::string bar(int64_t count, int64_t most) {
  static constexpr std::array<std::string_view, 8> kEighths = {"",  "▏", "▎", "▍",
                                                               "▌", "▋", "▊", "▉"};
  if (count == 0) {
    return "";
  }
  int64_t eighths = std::max<int64_t>(1, (count * kBarEighths + most / 2) / most);
  std::string text;
  for (int64_t i = 0; i < eighths / 8; ++i) {
    text += "█";
  }
  return text + std::string(kEighths[static_cast<std::size_t>(eighths % 8)]);
}

void appendChart(std::string& out, const ClassPage& page) {
  out += "\n" + std::string(kChartTitle) + "\n";
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    std::string drawn = bar(page.bands.counts[i], page.tallestBand);
    out += "  " + padded(kBands[i].label, 6, false) + "  " + drawn + (drawn.empty() ? "" : " ") +
           std::to_string(page.bands.counts[i]) + "\n";
  }
}

// A label as a line of stats starts with it.
std::string labelled(std::string_view label) { return std::string(label) + "："; }

// A grade's heading in stats: its name where the class names its grades,
// else 第N次 (slot counted from 0), as stats has always headed it.
std::string slotHeading(const ClassDetails& details, std::size_t slot) {
  if (details.gradeNames.empty()) {
    return "第" + std::to_string(slot + 1) + "次";
  }
  return shownText(gradeName(details, slot));
}

void appendSlotMeans(std::string& out, const ClassPage& page, const ClassDetails& details) {
  std::size_t width = 0;
  for (std::size_t slot = 0; slot < page.slotMeans.size(); ++slot) {
    width = std::max(width, std::min(widthOf(slotHeading(details, slot)), kMostHeadingColumns));
  }
  out += "\n" + std::string(kSlotMeansTitle) + "\n";
  for (std::size_t slot = 0; slot < page.slotMeans.size(); ++slot) {
    const std::string& mean = page.slotMeans[slot].mean;
    out += "  " + padded(fitted(slotHeading(details, slot), width), width, false) + "  " +
           std::string(6 - std::min<std::size_t>(mean.size(), 6), ' ') + mean + "  （" +
           std::to_string(page.slotMeans[slot].count) + " 人）";
    if (slot < details.weights.size()) {
      out += "  " + std::string(kWeightLabel) + " " + std::to_string(details.weights[slot]);
    }
    out += "\n";
  }
}

// The class's mean term grade, where the class has weights, and how a term
// grade is made.
void appendTermGrade(std::string& out, std::span<const std::unique_ptr<Student>> students,
                     const ClassDetails& details) {
  if (details.weights.empty()) {
    return;
  }
  std::vector<int32_t> terms;
  for (const auto& student : students) {
    if (std::optional<int32_t> term = termGrade(student->gradeList(), details.weights)) {
      terms.push_back(*term);
    }
  }
  out += labelled(kClassTermGradeLabel) + classFigures(terms).mean + "\n";
  out += std::string(kTermGradeNote) + "\n";
}

// The grades that no figure counts, one a line: whose, which, and the
// value with its mark; the name takes the columns that the widest line's
// rest leaves ("第N次" and the mark with a sign and ten digits; a grade's
// name may take more).
void appendOutside(std::string& out, const ClassPage& page, const ClassDetails& details) {
  constexpr std::size_t kRest = 2 + 5 + 2 + 12;
  if (page.outside.empty()) {
    return;
  }
  out += "\n" + std::string(kOutsideTitle) + "\n";
  for (const OutsideGrade& outside : page.outside) {
    out += "  " + fitted(shownText(outside.name), kScreenWidth - 1 - 2 - kRest) + "  " +
           fitted(slotHeading(details, outside.slot - 1), kMostHeadingColumns) + "  " +
           std::string(kOutsideMark) + std::to_string(outside.grade) + "\n";
  }
}

// The comparison's cells for one class: head count, average, median, pass rate.
std::array<std::string, 4> comparisonCells(const ComparedClass& compared) {
  ClassFigures figures = classFigures(compared.averages);
  return {std::to_string(compared.headCount), figures.mean, figures.median, figures.passRate};
}

}  // namespace

ComparedClass comparedClass(std::string name, std::span<const std::unique_ptr<Student>> students) {
  return {std::move(name), students.size(), gradedAverages(students)};
}

std::string classComparison(std::span<const ComparedClass> classes) {
  constexpr std::size_t kNameColumns = 20;
  constexpr std::array<std::string_view, 4> kHeadings = {kHeadCountLabel, kMeanLabel, kMedianLabel,
                                                         kPassRateLabel};
  std::vector<std::string> names;
  names.reserve(classes.size());
  std::size_t nameWidth = widthOf(kClassLabel);
  for (const ComparedClass& compared : classes) {
    names.push_back(shownText(compared.name));
    nameWidth = std::max(nameWidth, std::min(widthOf(names.back()), kNameColumns));
  }
  std::string out = "\n班級比較\n  " + padded(kClassLabel, nameWidth, false);
  for (std::string_view heading : kHeadings) {
    out += "  " + padded(heading, 8, true);
  }
  out += "\n";
  for (std::size_t i = 0; i < classes.size(); ++i) {
    out += "  " + padded(fitted(names[i], nameWidth), nameWidth, false);
    for (const std::string& cell : comparisonCells(classes[i])) {
      out += "  " + padded(cell, 8, true);
    }
    out += "\n";
  }
  return out;
}

std::string classStats(std::span<const std::unique_ptr<Student>> students) {
  TextCoder coder;
  return classStats(students, coder);
}

std::string classStats(std::span<const std::unique_ptr<Student>> students, TextCoder& coder,
                       const ClassDetails& details) {
  std::string out = labelled(kHeadCountLabel) + std::to_string(students.size()) + "\n";
  if (students.empty()) {
    return out;
  }
  ClassPage page = classPage(students, coder);
  out += labelled(kGradedLabel) + std::to_string(page.averages.size()) + "\n";
  if (page.averages.empty()) {
    appendOutside(out, page, details);
    return out;
  }
  out += labelled(kMeanLabel) + page.figures.mean + "\n";
  appendTermGrade(out, students, details);
  out += labelled(kPassedLabel) + std::to_string(page.figures.passed) + "\n";
  for (const auto& [label, holders] :
       {std::pair{kHighestLabel, &page.highest}, std::pair{kLowestLabel, &page.lowest}}) {
    std::string number = std::to_string(holders->average);
    // The label takes 10 columns, the number and two spaces the rest.
    std::size_t room = kScreenWidth - 1 - 10 - number.size() - 2;
    out += std::string(label) + labelled("平均") + number + "  " + namesLine(holders->names, room) +
           "\n";
  }
  appendChart(out, page);
  appendSlotMeans(out, page, details);
  appendOutside(out, page, details);
  return out;
}
