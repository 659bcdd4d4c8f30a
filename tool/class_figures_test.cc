// The figures of a class: the rounding of the spread at exact halves and
// at the ends of the int32 range.

#include "tool/class_figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<int32_t> repeated(std::initializer_list<std::pair<int32_t, int>> runs) {
  std::vector<int32_t> averages;
  for (auto [average, times] : runs) {
    averages.insert(averages.end(), static_cast<std::size_t>(times), average);
  }
  return averages;
}

TEST(ClassFigures, TheSpreadIsRoundedHalfUpExactly) {
  struct Case {
    const char* what;
    std::vector<int32_t> averages;
    const char* median;
    const char* deviation;
  };
  const Case cases[] = {
      {"one student", {70}, "70.0", "0.0"},
      {"two far apart", {0, 100}, "50.0", "50.0"},
      {"variance 1183.1875", {88, 60, 10, 99}, "74.0", "34.4"},
      // The variance is 0.7225 exactly: the spread 0.85 goes up to 0.9,
      // where a sum in floating point lands just below the half.
      {"spread 0.85 exactly", repeated({{71, 31}, {72, 22}, {73, 27}}), "72.0", "0.9"},
      {"the ends of int32", {INT32_MIN, INT32_MAX}, "-0.5", "2147483647.5"},
  };
  for (const Case& c : cases) {
    ClassFigures figures = classFigures(c.averages);
    EXPECT_EQ(figures.median, c.median) << c.what;
    EXPECT_EQ(figures.standardDeviation, c.deviation) << c.what;
  }
  EXPECT_EQ(classFigures({}).standardDeviation, "-");
}

}  // namespace
