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
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/imported_table_checks.h"
#include "records/limits.h"
#include "storage/database_file.h"
#include "tool/csv_table.h"
#include "tool/text_coding.h"
#include "tool/workbook_import.h"

namespace {

constexpr int32_t kMaxStudents = limits::kMaxStudents;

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
