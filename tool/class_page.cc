/*
 * Gathers what is shown of one class into one ClassPage and leaves the layout to its users. The
 * counted averages are worked out first, since the figures, the bands and the best and worst
 * average all derive from them. The grades themselves are read again for the slot means and the
 * outside grades.
 */
#include "tool/class_page.h"

#include <algorithm>

#include "tool/text_coding.h"

namespace {

AverageHolders holdersOf(std::span<const std::unique_ptr<Student>> students, int32_t average,
                         TextCoder& coder) {
  AverageHolders holders{average, {}};
  for (const auto& student : students) {
    // A student without a counted average gives an empty optional, which equals no number.
    if (countedAverage(student->gradeList()) == average) {
      holders.names.push_back(coder.big5Text(student->name()));
    }
  }
  return holders;
}

std::vector<OutsideGrade> outsideGrades(std::span<const std::unique_ptr<Student>> students,
                                        TextCoder& coder) {
  std::vector<OutsideGrade> outside;
  for (const auto& student : students) {
    std::span<const int32_t> grades = student->gradeList().grades();
    for (std::size_t slot = 0; slot < grades.size(); ++slot) {
      if (!limits::gradeInRange(grades[slot])) {
        outside.push_back({coder.big5Text(student->name()), slot + 1, grades[slot]});
      }
    }
  }
  return outside;
}

}  // namespace

std::string peopleCount(std::size_t count) { return "等 " + std::to_string(count) + " 人"; }

ClassPage classPage(std::span<const std::unique_ptr<Student>> students, TextCoder& coder) {
  ClassPage page;
  page.headCount = students.size();
  page.averages = gradedAverages(students);
  page.figures = classFigures(page.averages);
  page.slotMeans = slotMeans(students);
  page.outside = outsideGrades(students, coder);
  page.bands = countByBand(page.averages);
  // Keeps the divisor of a bar's height from being 0 when no band holds an average.
  page.tallestBand =
      std::max<int64_t>(1, *std::max_element(page.bands.counts.begin(), page.bands.counts.end()));
  // On an empty vector minmax_element returns the end, which must not be dereferenced.
  if (!page.averages.empty()) {
    auto [lowest, highest] = std::minmax_element(page.averages.begin(), page.averages.end());
    page.highest = holdersOf(students, *highest, coder);
    page.lowest = holdersOf(students, *lowest, coder);
  }
  return page;
}
