#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/student.h"
#include "tool/class_details.h"

// The figures of a class that stats, the class comparison and the printed
// report all show, each computed one way: every student's average is the
// rounded one gradebook prints, of the grades within 0 to 100, and only
// students with such grades count.

// An average at or above this passes.
inline constexpr int32_t kPassMark = 60;

// A band of averages for the distribution, from `lowest` up to the band
// above it.
struct Band {
  std::string_view label;
  int32_t lowest;
};
// From the top down; the last band takes everything below 60.
inline constexpr std::array<Band, 5> kBands = {{
    {"90-100", 90},
    {"80-89", 80},
    {"70-79", 70},
    {"60-69", 60},
    {"未滿60", INT32_MIN},
}};

// How many averages (each within 0 to 100) fall in each band.
struct BandCounts {
  std::array<int64_t, kBands.size()> counts{};
};
BandCounts countByBand(std::span<const int32_t> averages);

// A student's average as every figure takes it: the mean of the grades
// within 0 to 100, rounded as gradebook rounds it, or none without such a
// grade. A grade outside that range (only a crafted or damaged file holds
// one) counts nowhere, so that 99999 is no pass and -1 no fail: check warns
// of it, and stats and the report mark it.
std::optional<int32_t> countedAverage(const GradeList& grades);

// sum / count rounded half up to one decimal, as text ("64.3", "-0.5").
std::string oneDecimal(int64_t sum, int64_t count);

// The counted averages of the students who have one, in table order.
std::vector<int32_t> gradedAverages(std::span<const std::unique_ptr<Student>> students);

// The figures of one class's graded averages, as text with one decimal; "-"
// where there are no averages.
struct ClassFigures {
  int64_t graded = 0;
  int64_t passed = 0;
  std::string mean = "-";
  std::string median = "-";             // the mean of the two middle ones for an even count
  std::string standardDeviation = "-";  // of the whole class, not of a sample
  std::string passRate = "-";           // with a % sign
};
ClassFigures classFigures(std::span<const int32_t> averages);

// The mean of one grade slot over the students who have that grade within
// 0 to 100: "-" when none has.
struct SlotMean {
  std::string mean = "-";
  int64_t count = 0;
};
std::array<SlotMean, limits::kMaxGrades> slotMeans(
    std::span<const std::unique_ptr<Student>> students);

// Each student's place by rankingScore, best first: students with the same
// score share a place and the next one skips (1, 2, 2, 4). A student
// without a score has place 0.
std::vector<int64_t> placesOf(std::span<const std::unique_ptr<Student>> students,
                              std::span<const int32_t> weights = {});

// A student's term grade, shown as this, where the class has weights.
inline constexpr std::string_view kTermGradeLabel = "學期成績";

// The weighted mean of the grades within 0 to 100 whose slot has a weight
// (weights[i] for grade i + 1), rounded half up as averages are: a missing
// grade's weight is left out. None without weights, without such a grade,
// or when their weights add up to 0.
std::optional<int32_t> termGrade(const GradeList& grades, std::span<const int32_t> weights);

// What a student is ranked by: the term grade where the class has weights,
// the counted average where it has none.
std::optional<int32_t> rankingScore(const GradeList& grades, std::span<const int32_t> weights);

// One class of several, by name, with its details.
struct NamedClass {
  std::string name;
  std::span<const std::unique_ptr<Student>> students;
  ClassDetails details;
};
