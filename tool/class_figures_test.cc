// The figures of a class: the rounding of the mean and of the spread at
// exact halves, below zero and at the ends of the int32 range, and the
// grades they leave out.

#include "tool/class_figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/database_file.h"
#include "tests/support/child_process.h"
#include "tests/support/database_image.h"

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
      // Three or more squares of such averages pass 2^63.
      {"three at the ends of int32",
       {INT32_MIN, INT32_MAX, INT32_MIN},
       "-2147483648.0",
       "2024666999.5"},
      {"four at the ends of int32", repeated({{INT32_MAX, 3}, {INT32_MIN, 1}}), "2147483647.0",
       "1859775392.9"},
      {"three alike at the end of int32", repeated({{INT32_MIN, 3}}), "-2147483648.0", "0.0"},
      // And five pass 2^64.
      {"five at the ends of int32", repeated({{INT32_MIN, 4}, {INT32_MAX, 1}}), "-2147483648.0",
       "1717986918.0"},
  };
  for (const Case& c : cases) {
    // A sum of squares that wrapped leaves no square root to find: in a
    // child, so that it fails rather than hangs.
    ASSERT_TRUE(runInChild([&c] { return classFigures(c.averages).graded > 0 ? 0 : 1; }))
        << c.what << ": no figures within 10 seconds";
    ClassFigures figures = classFigures(c.averages);
    EXPECT_EQ(figures.median, c.median) << c.what;
    EXPECT_EQ(figures.standardDeviation, c.deviation) << c.what;
  }
  EXPECT_EQ(classFigures({}).standardDeviation, "-");
}

// Below zero the mean rounds half up as above it, with no "-0.0".
TEST(ClassFigures, TheMeanOfNegativeAveragesIsRoundedHalfUp) {
  const std::pair<std::vector<int32_t>, const char*> cases[] = {
      {repeated({{-1, 1}, {0, 9}}), "-0.1"},    // -0.1 exactly
      {repeated({{-3, 1}, {0, 19}}), "-0.1"},   // -0.15
      {repeated({{-1, 1}, {0, 19}}), "0.0"},    // -0.05
      {repeated({{-1, 2}, {0, 1}}), "-0.7"},    // -0.666...
      {repeated({{-61, 1}, {0, 1}}), "-30.5"},  // -30.5 exactly
  };
  for (const auto& [averages, mean] : cases) {
    EXPECT_EQ(classFigures(averages).mean, mean) << averages.size();
  }
}

// A grade outside 0 to 100 counts nowhere: not in a student's average,
// which is gradebook's rounding of the others (B's 80, where gradebook
// prints 40), not as a pass (A's 99999 alone leaves A without an average,
// unranked), not in the mean of its slot.
TEST(ClassFigures, GradesOutsideTheRangeCountNowhere) {
  std::string image = le32(4) + studentRecord("A", "1", {99999}) +
                      studentRecord("B", "2", {-1, 80}) + studentRecord("C", "3", {101, 50, 61}) +
                      studentRecord("D", "4", {0});
  StudentList students;
  ASSERT_EQ(decodeDatabase(image, 100, students).status, LoadStatus::kLoaded);
  ASSERT_EQ(students[1]->gradeList().average(), 40);
  EXPECT_EQ(countedAverage(students[0]->gradeList()), std::nullopt);
  EXPECT_EQ(gradedAverages(students), (std::vector<int32_t>{80, 56, 0}));
  ClassFigures figures = classFigures(gradedAverages(students));
  EXPECT_EQ(figures.passed, 1);
  EXPECT_EQ(figures.mean, "45.3");
  EXPECT_EQ(placesOf(students), (std::vector<int64_t>{0, 1, 2, 3}));
  std::array<SlotMean, limits::kMaxGrades> means = slotMeans(students);
  EXPECT_EQ(means[0].mean, "0.0");
  EXPECT_EQ(means[0].count, 1);
  EXPECT_EQ(means[1].mean, "65.0");
  EXPECT_EQ(means[1].count, 2);
  EXPECT_EQ(means[2].mean, "61.0");
}

TEST(ClassFigures, ATermGradeWeighsOnlyTheGradesAStudentHas) {
  struct Case {
    const char* what;
    std::vector<int32_t> grades;
    std::vector<int32_t> weights;
    std::optional<int32_t> term;
  };
  const Case cases[] = {
      {"weighted, rounded half up", {80, 70, 90}, {20, 20, 40}, 83},  // 82.5
      {"just under a half goes down", {80, 71}, {2, 1}, 77},          // 77.0
      {"a missing grade's weight is left out", {90}, {20, 20, 40}, 90},
      {"a grade beyond the weights counts not", {60, 100}, {1}, 60},
      {"a grade outside 0 to 100 counts not", {-1, 50}, {3, 1}, 50},
      {"weight 0 only", {70}, {0, 5}, std::nullopt},
      {"no weights", {70}, {}, std::nullopt},
      {"no grades", {}, {1, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string image = le32(1) + studentRecord("A", "1", c.grades);
    StudentList students;
    ASSERT_EQ(decodeDatabase(image, 100, students).status, LoadStatus::kLoaded) << c.what;
    EXPECT_EQ(termGrade(students[0]->gradeList(), c.weights), c.term) << c.what;
  }
}

// With weights, the place goes by the term grade, shared and skipping as
// by average; without, by the average.
TEST(ClassFigures, WithWeightsPlacesGoByTheTermGrade) {
  // Averages 75, 65, 70, 70, none, none; term grades with weights 1 and 3:
  // 63 (62.5 up), 68 (67.5 up), 70, 70, none, none.
  std::string image = le32(6) + studentRecord("A", "1", {100, 50}) +
                      studentRecord("B", "2", {60, 70}) + studentRecord("C", "3", {70}) +
                      studentRecord("D", "4", {70, 70}) + studentRecord("E", "5", {}) +
                      studentRecord("F", "6", {-1});
  StudentList students;
  ASSERT_EQ(decodeDatabase(image, 100, students).status, LoadStatus::kLoaded);
  const std::vector<int32_t> weights = {1, 3};
  EXPECT_EQ(placesOf(students, weights), (std::vector<int64_t>{4, 3, 1, 1, 0, 0}));
  EXPECT_EQ(placesOf(students), (std::vector<int64_t>{1, 4, 2, 2, 0, 0}));
  EXPECT_EQ(rankingScore(students[0]->gradeList(), weights), 63);
  EXPECT_EQ(rankingScore(students[0]->gradeList(), {}), 75);
}

TEST(ClassDetails, AGradeWithoutANameKeepsItsNumber) {
  ClassDetails details;
  details.gradeNames = {"第一次段考", ""};
  EXPECT_EQ(gradeName(details, 0), "第一次段考");
  EXPECT_EQ(gradeName(details, 1), "成績2");
  EXPECT_EQ(gradeName(details, 5), "成績6");
}

}  // namespace
