#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "records/limits.h"
#include "records/student.h"
#include "storage/file_sighting.h"

class Console;

// The in-memory table of up to MAX_STUDENTS students, in the order they were
// added or loaded, and the menu loop that drives the whole program through
// the console.
class StudentDatabase {
 public:
  static constexpr int32_t MAX_STUDENTS = limits::kMaxStudents;

  explicit StudentDatabase(Console& console) : console_(console) {}

  StudentDatabase(const StudentDatabase&) = delete;
  StudentDatabase& operator=(const StudentDatabase&) = delete;

  // The menu loop: returns when the user quits or the input ends.
  void run();

  // Appends a student, or writes the capacity message when the table is full.
  void addStudent(std::string_view name, std::string_view studentId);
  // Index of the first student with that name, or -1.
  int32_t findStudent(std::string_view name) const;
  // Destroys the student at `index` (0 <= index < studentCount) and closes the gap.
  void removeStudent(int32_t index);

  // Replaces the table with the students of a database file, or reports why
  // it cannot and leaves the table as it was; either way remembers what the
  // name held (defined in storage/).
  void load(const std::string& fileName);
  // Writes the table to a database file; false, with a message, when it
  // could not, or when someone else changed what the name held since the
  // last load or save (defined in storage/).
  bool save(const std::string& fileName);

  int32_t studentCount() const { return studentCount_; }
  const Student& student(int32_t index) const { return *students_[slot(index)]; }
  Student& student(int32_t index) { return *students_[slot(index)]; }

 private:
  static std::size_t slot(int32_t index) { return static_cast<std::size_t>(index); }

  Console& console_;
  FileSighting sighting_;  // what the last load or save found under its name
  int32_t studentCount_ = 0;
  std::array<std::unique_ptr<Student>, MAX_STUDENTS> students_;
};
