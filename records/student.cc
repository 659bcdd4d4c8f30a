/*
 * Copies a student's name and ID when constructed and prints each on a labelled line, then hands
 * the console to the grade list.
 */
#include "records/student.h"

#include "console/console.h"
#include "records/record_texts.h"

Student::Student(std::string_view name, std::string_view studentId)
    : name_(name), studentId_(studentId) {}

void Student::print(Console& console) const {
  console.writeText(record_texts::kNameLabel);
  console.writeText(name_);
  console.endLine();
  console.writeText(record_texts::kIdLabel);
  console.writeText(studentId_);
  console.endLine();
  gradeList_.print(console);
}
