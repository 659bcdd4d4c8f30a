#pragma once

#include <cstdint>

// The limits of a gradebook table, which the program, its files and
// gradebook-tool all keep: how many students, how many grades each, and the
// range a grade is given in.

namespace limits {

inline constexpr int32_t kMaxStudents = 100;
inline constexpr int32_t kMaxGrades = 6;
inline constexpr int32_t kLowestGrade = 0;
inline constexpr int32_t kHighestGrade = 100;

// True for a grade that may be added or set. A file may hold any other int32.
constexpr bool gradeInRange(int32_t grade) {
  return grade >= kLowestGrade && grade <= kHighestGrade;
}

}  // namespace limits
