#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "records/limits.h"
#include "storage/database_file.h"

// The checks the import fuzzers share. A failed check stops the run with a
// trap, so that libFuzzer keeps the input.

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    __builtin_trap();
  }
}

// Whatever an import accepts keeps the rules of a database: at most 100
// students, each with a name and an ID, names unique, grades 0..100.
inline void checkTable(const StudentList& students) {
  check(students.size() <= static_cast<std::size_t>(limits::kMaxStudents), "at most 100 students");
  std::set<std::string> names;
  for (const auto& student : students) {
    check(!student->name().empty() && !student->studentId().empty(), "name and ID not empty");
    check(names.insert(student->name()).second, "names unique");
    for (int32_t grade : student->gradeList().grades()) {
      check(limits::gradeInRange(grade), "grades from 0 to 100");
    }
  }
}
