// Fuzzes the CSV import with arbitrary bytes, in each of its encodings.
//
// Whatever an import accepts must satisfy the rules of a database (at most
// 100 students, names unique, grades 0..100), and must export -- as UTF-8,
// as UTF-8 with a byte-order mark, and as Big5 -- to a CSV that imports to
// the same database bytes. Any failed check stops the run with a trap, so
// libFuzzer keeps the input.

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

namespace {

constexpr int32_t kMaxStudents = limits::kMaxStudents;

// One converter for every run: it learns Big5 a lead byte at a time.
TextCoder& coder() {
  static TextCoder shared;
  return shared;
}

// An accepted table exports and imports back to the same bytes.
void checkRoundTrip(const StudentList& students, CsvEncoding encoding, bool byteOrderMark) {
  std::string csv;
  std::vector<std::string> exportProblems;
  check(tableToCsv(students, encoding, byteOrderMark, csv, exportProblems, coder()),
        "an imported table exports");
  StudentList again;
  std::vector<CsvProblem> importProblems;
  check(csvToTable(csv, encoding, kMaxStudents, again, importProblems, coder()),
        "the export imports");
  check(encodeDatabase(again) == encodeDatabase(students), "the same database comes back");
  StudentList guessed;
  check(csvToTable(csv, CsvEncoding::kAuto, kMaxStudents, guessed, importProblems, coder()),
        "the export imports without naming its encoding");
  check(encodeDatabase(guessed) == encodeDatabase(students), "the encoding is found");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (CsvEncoding encoding : {CsvEncoding::kAuto, CsvEncoding::kUtf8, CsvEncoding::kBig5}) {
    StudentList students;
    std::vector<CsvProblem> problems;
    bool accepted = csvToTable(bytes, encoding, kMaxStudents, students, problems, coder());
    check(accepted == problems.empty(), "refused exactly when there are problems");
    check(accepted || students.empty(), "a refused text gives no students");
    for (const CsvProblem& problem : problems) {
      check(problem.line >= 1 && !problem.what.empty(), "problems have a line and a text");
    }
    if (accepted) {
      checkTable(students);
      checkRoundTrip(students, CsvEncoding::kUtf8, false);
      checkRoundTrip(students, CsvEncoding::kUtf8, true);
      checkRoundTrip(students, CsvEncoding::kBig5, false);
    }
  }
  return 0;
}
