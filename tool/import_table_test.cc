// Import of a CSV as large as the tool reads: records past the most a
// database holds are not checked, so the refusal comes at once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/limits.h"
#include "tests/support/child_process.h"
#include "tool/csv_table.h"

namespace {

// 200,000 records with names all different: 100 good ones, then ones whose
// grade is no number. Only the 101st is reported, with its line.
TEST(CsvImport, AHugeCsvIsRefusedAtTheFirstRecordTooManyWithoutHanging) {
  std::string csv = "姓名,學號,成績1,成績2,成績3,成績4,成績5,成績6\r\n";
  for (int i = 1; i <= 200'000; ++i) {
    csv += i <= 100 ? "S" + std::to_string(i) + ",1,90,,,,,\r\n"
                    : "T" + std::to_string(i) + ",1,x,,,,,\r\n";
  }
  auto outcome = runInChild(
      [&] {
        StudentList students;
        std::vector<CsvProblem> problems;
        bool taken = csvToTable(csv, CsvEncoding::kAuto, limits::kMaxStudents, students, problems);
        bool refusedOnce = problems.size() == 1 && problems[0].line == 102 &&
                           problems[0].what == "more than 100 students";
        return !taken && students.empty() && refusedOnce ? 0 : 1;
      },
      std::chrono::seconds(10));
  ASSERT_TRUE(outcome) << "the import did not end within 10 seconds";
  EXPECT_EQ(*outcome, 0) << "not refused with the one problem of line 102";
}

}  // namespace
