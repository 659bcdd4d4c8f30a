#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/student.h"
#include "tool/class_figures.h"

class TextCoder;

// The class at a glance, as UTF-8 text lines for an 80-column terminal:
// head counts, the class average, the best and worst averages with names, a
// bar chart of the averages by band, the mean of each grade slot, and last
// the grades outside 0 to 100, which none of these counts. Every student's
// average is the rounded one the program prints, of the grades it counts
// (countedAverage). With the class's details, the grades are headed by
// their names, and where it has weights the class's mean term grade
// (termGrade) follows its average, with each grade's weight beside its
// mean.
std::string classStats(std::span<const std::unique_ptr<Student>> students);
// The same with the caller's converter, for many classes in a row.
std::string classStats(std::span<const std::unique_ptr<Student>> students, TextCoder& coder,
                       const ClassDetails& details = {});

// What the comparison shows of one class, kept instead of its students so
// that a school of classes need not stay loaded for it.
struct ComparedClass {
  std::string name;  // as its file names it; shown by shownText
  std::size_t headCount = 0;
  std::vector<int32_t> averages;  // the counted ones (countedAverage)
};
ComparedClass comparedClass(std::string name, std::span<const std::unique_ptr<Student>> students);

// Several classes side by side, as UTF-8 text lines: a line per class with
// its head count, class average, median and pass rate. The median is that of
// the counted averages, the pass rate the share of them at 60 or above;
// both with one decimal, as the class average.
std::string classComparison(std::span<const ComparedClass> classes);
