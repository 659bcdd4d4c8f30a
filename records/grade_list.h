#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "records/limits.h"

class Console;
class ByteWriter;
class ByteReader;

// The grades of one student: up to MAX_GRADES of them, in the order they were
// added, with the rules for adding and changing a grade and the printed form
// with the rounded average.
class GradeList {
 public:
  static constexpr int32_t MAX_GRADES = limits::kMaxGrades;
  static constexpr int32_t kLowestGrade = limits::kLowestGrade;
  static constexpr int32_t kHighestGrade = limits::kHighestGrade;

  GradeList() = default;

  // Appends a grade of 0 to 100. Refuses a seventh grade with a message, and
  // a grade out of range silently.
  bool add(int32_t grade, Console& console);
  // The same rules without messages, for building a list from other data:
  // false when the list is full or the grade is out of range.
  bool append(int32_t grade);
  // Replaces the grade at `position` (counted from 1). Refuses a position
  // outside 1..count with a message, and a grade out of range silently.
  bool set(int32_t position, int32_t grade, Console& console);
  // The grades line and the average line, or the no-grades line.
  void print(Console& console) const;

  // The mean rounded half up. Grades loaded from a file may be any int32;
  // a result beyond the int32 range is clamped to it. Needs count() > 0.
  int32_t average() const;

  int32_t count() const { return count_; }
  bool isFull() const { return count_ >= MAX_GRADES; }
  std::span<const int32_t> grades() const {
    return std::span<const int32_t>(grades_.data(), static_cast<std::size_t>(count_));
  }

  // The grade part of a database file record (defined in storage/).
  void write(ByteWriter& out) const;
  bool read(ByteReader& in);

 private:
  int32_t count_ = 0;
  std::array<int32_t, MAX_GRADES> grades_{};
};
