/*
 * Adding and removing keep the students packed in slots 0 to studentCount_ - 1, so the search can
 * dereference each one without a null check.
 */
#include "app/student_database.h"

#include "app/menu_texts.h"
#include "console/console.h"

// Does not refuse a duplicate name: MenuLoop::addStudent searches for it first.
void StudentDatabase::addStudent(std::string_view name, std::string_view studentId) {
  if (studentCount_ >= MAX_STUDENTS) {
    console_.writeText(menu_texts::kTableFullStart);
    console_.writeNumber(MAX_STUDENTS);
    console_.writeText(menu_texts::kTableFullEnd);
    console_.endLine();
    return;
  }
  students_[slot(studentCount_)] = std::make_unique<Student>(name, studentId);
  ++studentCount_;
}

int32_t StudentDatabase::findStudent(std::string_view name) const {
  for (int32_t index = 0; index < studentCount_; ++index) {
    if (students_[slot(index)]->matchesName(name)) {
      return index;
    }
  }
  return -1;
}

void StudentDatabase::removeStudent(int32_t index) {
  students_[slot(index)].reset();
  // Removing index 1 of 4 moves slot 2 to 1, then 3 to 2, which keeps the order and leaves slot 3
  // null.
  for (int32_t next = index + 1; next < studentCount_; ++next) {
    students_[slot(next - 1)] = std::move(students_[slot(next)]);
  }
  --studentCount_;
}
