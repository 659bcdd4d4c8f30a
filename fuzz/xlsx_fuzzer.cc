// Fuzzes the xlsx import with arbitrary bytes: the ZIP container, its XML
// parts and the cells, read as one class and as several.
//
// Reading must end within the reader's limits whatever the bytes; a refusal
// says why; whatever a sheet gives must satisfy the rules of a database (at
// most 100 students, names unique, grades 0..100), the same for one class
// as for the class of its sheet in an import of several. Any failed check
// stops the run with a trap, so libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records/limits.h"
#include "storage/database_file.h"
#include "tool/csv_table.h"
#include "tool/text_coding.h"
#include "tool/workbook_import.h"

namespace {

constexpr int32_t kMaxStudents = limits::kMaxStudents;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "xlsx_fuzzer: check failed: %s\n", what);
    __builtin_trap();
  }
}

void checkTable(const StudentList& students) {
  check(students.size() <= static_cast<std::size_t>(kMaxStudents), "at most 100 students");
  std::set<std::string> names;
  for (const auto& student : students) {
    check(!student->name().empty() && !student->studentId().empty(), "name and ID not empty");
    check(names.insert(student->name()).second, "names unique");
    for (int32_t grade : student->gradeList().grades()) {
      check(grade >= 0 && grade <= 100, "grades from 0 to 100");
    }
  }
}

TextCoder& coder() {
  static TextCoder shared;
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<SheetRecords> sheets;
  std::vector<std::string> warnings;
  std::string why;
  if (!workbookSheets(bytes, sheets, warnings, why)) {
    check(!why.empty() && sheets.empty(), "a refusal says why");
    return 0;
  }
  check(!sheets.empty(), "a workbook read has a sheet");
  std::vector<StudentList> alone(sheets.size());
  std::vector<bool> accepted(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    check(sheets[i].records.size() <= static_cast<std::size_t>(kMaxStudents) + 1,
          "no row past a class");
    std::vector<CsvProblem> problems;
    accepted[i] = sheetToTable(sheets[i], kMaxStudents, alone[i], problems, coder());
    check(accepted[i] == problems.empty(), "refused exactly when there are problems");
    for (const CsvProblem& problem : problems) {
      check(problem.line >= 1 && !problem.what.empty() && problem.sheet == sheets[i].name,
            "problems have a row, a text and the sheet");
    }
    if (accepted[i]) {
      checkTable(alone[i]);
    }
  }
  std::vector<ClassTable> classes;
  std::vector<CsvProblem> problems;
  if (sheetsToClasses(sheets, kMaxStudents, classes, problems)) {
    check(classes.size() == sheets.size(), "a class per sheet");
    for (std::size_t i = 0; i < classes.size(); ++i) {
      check(accepted[i] && encodeDatabase(classes[i].students) == encodeDatabase(alone[i]),
            "a sheet's class is the same alone");
    }
  } else {
    check(!problems.empty() && classes.empty(), "refused classes say why");
  }
  return 0;
}
