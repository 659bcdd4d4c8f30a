#include "records/grade_list.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "console/console.h"
#include "records/record_texts.h"

namespace {
// The most a grade and its space take: a sign, ten digits and the space.
constexpr std::size_t kGradeRoom = 12;
}  // namespace

bool GradeList::add(int32_t grade, Console& console) {
  if (isFull()) {
    console.writeText(record_texts::kTooManyGrades);
    console.endLine();
    return false;
  }
  return append(grade);
}

bool GradeList::append(int32_t grade) {
  if (isFull() || !limits::gradeInRange(grade)) {
    return false;
  }
  grades_[static_cast<std::size_t>(count_++)] = grade;
  return true;
}

bool GradeList::set(int32_t position, int32_t grade, Console& console) {
  if (position > count_) {
    console.writeText(record_texts::kNoSuchPositionStart);
    console.writeNumber(position);
    console.writeText(record_texts::kPositionRetryEnd);
    console.endLine();
    return false;
  }
  if (position < 1) {
    console.writeText(record_texts::kCannotUpdateStart);
    console.writeNumber(position);
    console.writeText(record_texts::kPositionRetryEnd);
    console.writeText("\n");  // a line end of its own, without a flush
    return false;
  }
  if (!limits::gradeInRange(grade)) {
    return false;
  }
  grades_[static_cast<std::size_t>(position - 1)] = grade;
  return true;
}

int32_t GradeList::average() const {
  // The sum is kept in single precision, the division and the half in double:
  // exact for grades 0..100, and defined for any int32 a file may hold.
  float sum = 0.0F;
  for (int32_t grade : grades()) {
    sum += static_cast<float>(grade);
  }
  double rounded = std::trunc(static_cast<double>(sum) / count_ + 0.5);
  if (rounded >= 2147483648.0) {
    return std::numeric_limits<int32_t>::max();
  }
  if (rounded <= -2147483649.0) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(rounded);
}

void GradeList::print(Console& console) const {
  if (count_ == 0) {
    console.writeText(record_texts::kNoGrades);
    console.endLine();
    return;
  }
  console.writeText(record_texts::kGradesLabel);
  // The grades, each followed by a space, go to the console as one piece.
  std::array<char, MAX_GRADES * kGradeRoom> line;
  char* end = line.data();
  for (int32_t grade : grades()) {
    end = std::to_chars(end, end + kGradeRoom - 1, grade).ptr;
    *end++ = ' ';
  }
  console.writeText(std::string_view(line.data(), static_cast<std::size_t>(end - line.data())));
  console.endLine();
  console.writeText(record_texts::kAverageLabel);
  console.writeNumber(average());
  console.endLine();
}
