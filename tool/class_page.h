#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/limits.h"
#include "records/student.h"
#include "tool/class_figures.h"

class TextCoder;

// What stats and the printed report both show of one class, worked out in
// one place for both to render: the figures, who has the best and the
// worst average, the averages by band, each grade's mean, the grades that
// no figure counts, and the labels they go under.

// The labels, in UTF-8, without punctuation.
inline constexpr std::string_view kClassLabel = "班級";
inline constexpr std::string_view kHeadCountLabel = "學生人數";
inline constexpr std::string_view kGradedLabel = "有成績者";
inline constexpr std::string_view kMeanLabel = "全班平均";
inline constexpr std::string_view kMedianLabel = "中位數";
inline constexpr std::string_view kDeviationLabel = "標準差";
inline constexpr std::string_view kPassedLabel = "及格人數";
inline constexpr std::string_view kPassRateLabel = "及格率";
inline constexpr std::string_view kHighestLabel = "最高";
inline constexpr std::string_view kLowestLabel = "最低";
inline constexpr std::string_view kChartTitle = "平均成績分布";
inline constexpr std::string_view kSlotMeansTitle = "各次成績平均";
// A grade outside 0 to 100 (countedAverage) is shown with this mark before
// it, and listed or explained under this title.
inline constexpr std::string_view kOutsideMark = "※";
inline constexpr std::string_view kOutsideTitle =
    "不在 0 到 100 之間的成績，不計入平均、名次與統計";

// "等 N 人", after names: N of them in all, or N more.
std::string peopleCount(std::size_t count);

// An average and the names of the students who have it, in table order, as
// UTF-8 text (big5Text: a byte that is not Big5 as U+FFFD) that each
// rendering shows in its own way.
struct AverageHolders {
  int32_t average = 0;
  std::vector<std::string> names;
};

// A grade that no figure counts, with whose it is.
struct OutsideGrade {
  std::string name;      // in UTF-8, as AverageHolders's names
  std::size_t slot = 0;  // counted from 1
  int32_t grade = 0;
};

struct ClassPage {
  std::size_t headCount = 0;
  std::vector<int32_t> averages;  // the counted ones, in table order
  ClassFigures figures;
  // The best and the worst average; only when there are averages.
  AverageHolders highest;
  AverageHolders lowest;
  BandCounts bands;
  int64_t tallestBand = 1;  // the most in a band, at least 1: what a chart's bars scale to
  std::array<SlotMean, limits::kMaxGrades> slotMeans{};
  std::vector<OutsideGrade> outside;  // in table order
};
ClassPage classPage(std::span<const std::unique_ptr<Student>> students, TextCoder& coder);
