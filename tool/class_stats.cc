#include "tool/class_stats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/utf8.h"
#include "tool/text_coding.h"

namespace {

constexpr std::size_t kScreenWidth = 80;
constexpr int64_t kBarEighths = int64_t{50} * 8;  // the widest bar: 50 columns
constexpr int32_t kPassMark = 60;

struct Band {
  std::string_view label;  // six columns wide
  int32_t lowest;
};
// From the top down; the last band takes everything below 60.
constexpr std::array<Band, 5> kBands = {{
    {"90-100", 90},
    {"80-89 ", 80},
    {"70-79 ", 70},
    {"60-69 ", 60},
    {"未滿60", INT32_MIN},
}};

// sum / count rounded half up to one decimal, as text ("64.3", "-0.5").
std::string oneDecimal(int64_t sum, int64_t count) {
  int64_t numerator = 20 * sum + count;  // tenths times 2, plus a half
  int64_t denominator = 2 * count;
  int64_t tenths = numerator / denominator;
  if (numerator % denominator != 0 && numerator < 0) {
    --tenths;  // round toward minus infinity, so that halves go up
  }
  std::string sign = tenths < 0 ? "-" : "";
  int64_t magnitude = tenths < 0 ? -tenths : tenths;
  return sign + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

// Columns a character takes on a terminal: two for East Asian wide ones.
std::size_t columns(uint32_t c) {
  bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
              (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
              (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
              (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
              (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
              (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// The characters of a UTF-8 text with the columns each takes. The texts
// are made for display and valid throughout; a byte that were not would
// take a column of its own.
std::vector<std::pair<std::string_view, std::size_t>> characters(std::string_view text) {
  std::vector<std::pair<std::string_view, std::size_t>> result;
  while (!text.empty()) {
    utf8::Decoded character = utf8::decode(text);
    std::size_t length = std::max<std::size_t>(character.length, 1);
    result.emplace_back(text.substr(0, length), columns(character.codePoint));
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

// `text` (valid UTF-8) cut to at most `width` columns, with "..." at the end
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

// Names of the students with this average, in table order, fitted to
// `width` columns; "等 N 人" says how many more there are.
std::string namesWith(std::span<const std::unique_ptr<Student>> students, int32_t average,
                      std::size_t width, TextCoder& coder) {
  std::vector<std::string> names;
  for (const auto& student : students) {
    if (student->gradeList().count() > 0 && student->gradeList().average() == average) {
      names.push_back(coder.big5ForDisplay(student->name()));
    }
  }
  std::string line = fitted(names.front(), names.size() > 1 ? width - 10 : width);
  for (std::size_t i = 1; i < names.size(); ++i) {
    std::string more = "等 " + std::to_string(names.size() - i) + " 人";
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

std::size_t bandOf(int32_t average) {
  std::size_t band = 0;
  while (average < kBands[band].lowest) {
    ++band;
  }
  return band;
}

void appendChart(std::string& out, const std::vector<int32_t>& averages) {
  std::array<int64_t, kBands.size()> counts{};
  int64_t above = 0;
  for (int32_t average : averages) {
    if (average > GradeList::kHighestGrade) {
      ++above;
    } else {
      ++counts[bandOf(average)];
    }
  }
  int64_t most = std::max<int64_t>(1, *std::max_element(counts.begin(), counts.end()));
  out += "\n平均成績分布\n";
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    std::string drawn = bar(counts[i], most);
    out += "  " + std::string(kBands[i].label) + "  " + drawn + (drawn.empty() ? "" : " ") +
           std::to_string(counts[i]) + "\n";
  }
  if (above > 0) {
    out += "  （另有 " + std::to_string(above) + " 人平均超過 100，不在表內）\n";
  }
}

void appendSlotMeans(std::string& out, std::span<const std::unique_ptr<Student>> students) {
  out += "\n各次成績平均\n";
  for (std::size_t slot = 0; slot < GradeList::MAX_GRADES; ++slot) {
    int64_t sum = 0;
    int64_t count = 0;
    for (const auto& student : students) {
      std::span<const int32_t> grades = student->gradeList().grades();
      if (slot < grades.size()) {
        sum += grades[slot];
        ++count;
      }
    }
    std::string mean = count > 0 ? oneDecimal(sum, count) : "-";
    out += "  第" + std::to_string(slot + 1) + "次  " +
           std::string(6 - std::min<std::size_t>(mean.size(), 6), ' ') + mean + "  （" +
           std::to_string(count) + " 人）\n";
  }
}

std::vector<int32_t> gradedAverages(std::span<const std::unique_ptr<Student>> students) {
  std::vector<int32_t> averages;
  for (const auto& student : students) {
    if (student->gradeList().count() > 0) {
      averages.push_back(student->gradeList().average());
    }
  }
  return averages;
}

// `text` padded with spaces to `width` columns, on the left or the right.
std::string padded(std::string_view text, std::size_t width, bool right) {
  std::string padding(width - std::min(width, widthOf(text)), ' ');
  return right ? padding + std::string(text) : std::string(text) + padding;
}

// The comparison's cells for one class: head count, average, median, pass rate.
std::array<std::string, 4> comparisonCells(std::span<const std::unique_ptr<Student>> students) {
  std::vector<int32_t> averages = gradedAverages(students);
  std::array<std::string, 4> cells = {std::to_string(students.size()), "-", "-", "-"};
  if (averages.empty()) {
    return cells;
  }
  auto count = static_cast<int64_t>(averages.size());
  int64_t sum = 0;
  for (int32_t average : averages) {
    sum += average;
  }
  std::sort(averages.begin(), averages.end());
  std::size_t middle = averages.size() / 2;
  cells[1] = oneDecimal(sum, count);
  cells[2] = averages.size() % 2 == 1
                 ? oneDecimal(averages[middle], 1)
                 : oneDecimal(int64_t{averages[middle - 1]} + averages[middle], 2);
  auto passed = std::count_if(averages.begin(), averages.end(),
                              [](int32_t average) { return average >= kPassMark; });
  cells[3] = oneDecimal(int64_t{100} * passed, count) + "%";
  return cells;
}

}  // namespace

std::string classNameOf(std::string_view fileName) {
  std::size_t slash = fileName.find_last_of('/');
  if (slash != std::string_view::npos) {
    fileName.remove_prefix(slash + 1);
  }
  std::size_t dot = fileName.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) {
    fileName = fileName.substr(0, dot);
  }
  return std::string(fileName);
}

std::string classComparison(std::span<const NamedClass> classes) {
  constexpr std::size_t kNameColumns = 20;
  constexpr std::array<std::string_view, 4> kHeadings = {"學生人數", "全班平均", "中位數",
                                                         "及格率"};
  std::size_t nameWidth = widthOf("班級");
  for (const NamedClass& named : classes) {
    nameWidth = std::max(nameWidth, std::min(widthOf(named.name), kNameColumns));
  }
  std::string out = "\n班級比較\n  " + padded("班級", nameWidth, false);
  for (std::string_view heading : kHeadings) {
    out += "  " + padded(heading, 8, true);
  }
  out += "\n";
  for (const NamedClass& named : classes) {
    out += "  " + padded(fitted(named.name, nameWidth), nameWidth, false);
    for (const std::string& cell : comparisonCells(named.students)) {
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

std::string classStats(std::span<const std::unique_ptr<Student>> students, TextCoder& coder) {
  std::string out = "學生人數：" + std::to_string(students.size()) + "\n";
  if (students.empty()) {
    return out;
  }
  std::vector<int32_t> averages = gradedAverages(students);
  out += "有成績者：" + std::to_string(averages.size()) + "\n";
  if (averages.empty()) {
    return out;
  }
  int64_t sum = 0;
  for (int32_t average : averages) {
    sum += average;
  }
  auto passed = std::count_if(averages.begin(), averages.end(),
                              [](int32_t average) { return average >= kPassMark; });
  auto [lowest, highest] = std::minmax_element(averages.begin(), averages.end());
  out += "全班平均：" + oneDecimal(sum, static_cast<int64_t>(averages.size())) + "\n";
  out += "及格人數：" + std::to_string(passed) + "\n";
  for (auto [label, average] :
       {std::pair{"最高平均：", *highest}, std::pair{"最低平均：", *lowest}}) {
    std::string number = std::to_string(average);
    // The label takes 10 columns, the number and two spaces the rest.
    std::size_t room = kScreenWidth - 1 - 10 - number.size() - 2;
    out += std::string(label) + number + "  " + namesWith(students, average, room, coder) + "\n";
  }
  appendChart(out, averages);
  appendSlotMeans(out, students);
  return out;
}
