#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/grade_list.h"

class Console;
class ByteWriter;
class ByteReader;

// One entry of the database: a name (the key the table finds it by), a
// student ID that is only shown and stored, and the student's grades.
class Student {
 public:
  Student() = default;  // empty; filled by read()
  Student(std::string_view name, std::string_view studentId);

  Student(const Student&) = delete;
  Student& operator=(const Student&) = delete;

  // True when `name` equals this student's name byte for byte.
  bool matchesName(std::string_view name) const { return name == name_; }
  // Name line, ID line, then the grade list's lines.
  void print(Console& console) const;
  bool addGrade(int32_t grade, Console& console) { return gradeList_.add(grade, console); }
  // Appends a grade without messages (see GradeList::append).
  bool appendGrade(int32_t grade) { return gradeList_.append(grade); }
  bool setGrade(int32_t position, int32_t grade, Console& console) {
    return gradeList_.set(position, grade, console);
  }

  const std::string& name() const { return name_; }
  const std::string& studentId() const { return studentId_; }
  const GradeList& gradeList() const { return gradeList_; }

  // The student's record in a database file (defined in storage/).
  void write(ByteWriter& out) const;
  bool read(ByteReader& in);
  // Takes the name, ID and grades of `loaded` (a student just read),
  // leaving it empty: a table's student takes what was loaded without being
  // made anew, and keeps no room beyond what it holds (defined in storage/).
  void take(Student& loaded);

 private:
  std::string name_;
  std::string studentId_;
  GradeList gradeList_;
};
