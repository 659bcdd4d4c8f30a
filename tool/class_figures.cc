#include "tool/class_figures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

BandCounts countByBand(std::span<const int32_t> averages) {
  BandCounts result;
  for (int32_t average : averages) {
    std::size_t band = 0;
    while (average < kBands[band].lowest) {
      ++band;
    }
    ++result.counts[band];
  }
  return result;
}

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

std::optional<int32_t> countedAverage(const GradeList& grades) {
  GradeList counted;
  for (int32_t grade : grades.grades()) {
    counted.append(grade);  // refuses a grade outside 0 to 100
  }
  if (counted.count() == 0) {
    return std::nullopt;
  }
  return counted.average();
}

std::optional<int32_t> termGrade(const GradeList& grades, std::span<const int32_t> weights) {
  std::span<const int32_t> held = grades.grades();
  int64_t weighted = 0;
  int64_t total = 0;
  for (std::size_t slot = 0; slot < held.size() && slot < weights.size(); ++slot) {
    if (limits::gradeInRange(held[slot])) {
      weighted += int64_t{weights[slot]} * held[slot];
      total += weights[slot];
    }
  }
  if (total <= 0) {
    return std::nullopt;
  }
  return static_cast<int32_t>((2 * weighted + total) / (2 * total));  // half up; never negative
}

std::vector<int32_t> gradedAverages(std::span<const std::unique_ptr<Student>> students) {
  std::vector<int32_t> averages;
  for (const auto& student : students) {
    if (std::optional<int32_t> average = countedAverage(student->gradeList())) {
      averages.push_back(*average);
    }
  }
  return averages;
}

namespace {

// Integers wide enough for 100 times the sum of 100 squared int32 averages.
__extension__ using Wide = __int128;

// The largest r with r * r <= value.
int64_t squareRootDown(Wide value) {
  auto root = static_cast<int64_t>(std::sqrt(static_cast<long double>(value)));
  while (Wide{root} * root > value) {
    --root;
  }
  while (Wide{root + 1} * (root + 1) <= value) {
    ++root;
  }
  return root;
}

// The spread of the averages about their mean (of the whole class, not of a
// sample), rounded half up to one decimal, exactly: with n averages of sum
// S and sum of squares Q, n * Q - S * S is n squared times the variance, so
// the deviation in tenths is sqrt(100 * (n * Q - S * S)) / n, and rounded
// half up, floor((sqrt(400 * (n * Q - S * S)) + n) / (2 * n)), which the
// integer square root gives exactly.
std::string standardDeviation(std::span<const int32_t> averages, int64_t sum) {
  auto count = static_cast<int64_t>(averages.size());
  Wide squares = 0;
  for (int32_t average : averages) {
    squares += Wide{average} * average;
  }
  Wide spread = Wide{count} * squares - Wide{sum} * sum;
  int64_t tenths = (squareRootDown(400 * spread) + count) / (2 * count);
  return oneDecimal(tenths, 10);
}

}  // namespace

ClassFigures classFigures(std::span<const int32_t> averages) {
  ClassFigures figures;
  if (averages.empty()) {
    return figures;
  }
  figures.graded = static_cast<int64_t>(averages.size());
  int64_t sum = std::accumulate(averages.begin(), averages.end(), int64_t{0});
  figures.passed = std::count_if(averages.begin(), averages.end(),
                                 [](int32_t average) { return average >= kPassMark; });
  std::vector<int32_t> sorted(averages.begin(), averages.end());
  std::sort(sorted.begin(), sorted.end());
  std::size_t middle = sorted.size() / 2;
  figures.mean = oneDecimal(sum, figures.graded);
  figures.median = sorted.size() % 2 == 1
                       ? oneDecimal(sorted[middle], 1)
                       : oneDecimal(int64_t{sorted[middle - 1]} + sorted[middle], 2);
  figures.standardDeviation = standardDeviation(averages, sum);
  figures.passRate = oneDecimal(int64_t{100} * figures.passed, figures.graded) + "%";
  return figures;
}

std::array<SlotMean, limits::kMaxGrades> slotMeans(
    std::span<const std::unique_ptr<Student>> students) {
  std::array<int64_t, limits::kMaxGrades> sums{};
  std::array<SlotMean, limits::kMaxGrades> means{};
  for (const auto& student : students) {
    std::span<const int32_t> grades = student->gradeList().grades();
    for (std::size_t slot = 0; slot < grades.size(); ++slot) {
      if (limits::gradeInRange(grades[slot])) {
        sums[slot] += grades[slot];
        ++means[slot].count;
      }
    }
  }
  for (std::size_t slot = 0; slot < means.size(); ++slot) {
    if (means[slot].count > 0) {
      means[slot].mean = oneDecimal(sums[slot], means[slot].count);
    }
  }
  return means;
}

std::optional<int32_t> rankingScore(const GradeList& grades, std::span<const int32_t> weights) {
  return weights.empty() ? countedAverage(grades) : termGrade(grades, weights);
}

std::vector<int64_t> placesOf(std::span<const std::unique_ptr<Student>> students,
                              std::span<const int32_t> weights) {
  std::vector<std::optional<int32_t>> scores;
  scores.reserve(students.size());
  for (const auto& student : students) {
    scores.push_back(rankingScore(student->gradeList(), weights));
  }
  std::vector<int64_t> places(students.size(), 0);
  for (std::size_t i = 0; i < students.size(); ++i) {
    if (!scores[i]) {
      continue;
    }
    // One more than the number of students with a higher score.
    places[i] = 1 + std::count_if(scores.begin(), scores.end(),
                                  [&](const auto& other) { return other && *other > *scores[i]; });
  }
  return places;
}
