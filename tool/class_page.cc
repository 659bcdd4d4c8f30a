#include "tool/class_page.h"

#include <algorithm>

#include "tool/text_coding.h"

namespace {

AverageHolders holdersOf(std::span<const std::unique_ptr<Student>> students, int32_t average,
                         TextCoder& coder) {
  AverageHolders holders{average, {}};
  for (const auto& student : students) {
    if (student->gradeList().count() > 0 && student->gradeList().average() == average) {
      holders.names.push_back(coder.big5Text(student->name()));
    }
  }
  return holders;
}

}  // namespace

std::string peopleCount(std::size_t count) { return "等 " + std::to_string(count) + " 人"; }

std::string aboveHighestNote(int64_t count) {
  return "另有 " + std::to_string(count) + " 人平均超過 100";
}

ClassPage classPage(std::span<const std::unique_ptr<Student>> students, TextCoder& coder) {
  ClassPage page;
  page.headCount = students.size();
  page.averages = gradedAverages(students);
  page.figures = classFigures(page.averages);
  page.slotMeans = slotMeans(students);
  page.bands = countByBand(page.averages);
  page.tallestBand =
      std::max<int64_t>(1, *std::max_element(page.bands.counts.begin(), page.bands.counts.end()));
  if (!page.averages.empty()) {
    auto [lowest, highest] = std::minmax_element(page.averages.begin(), page.averages.end());
    page.highest = holdersOf(students, *highest, coder);
    page.lowest = holdersOf(students, *lowest, coder);
  }
  return page;
}
