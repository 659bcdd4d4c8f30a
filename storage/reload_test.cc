// Reloading a table from its file: the table's own students are reused when
// the file loads, and the table is left exactly as it was when it does not.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/database_file.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

constexpr int32_t kMaxStudents = 100;

StudentList tableOf(std::initializer_list<std::pair<std::string, std::string>> students) {
  StudentList table;
  for (const auto& [name, id] : students) {
    table.push_back(std::make_unique<Student>(name, id));
  }
  return table;
}

std::vector<std::string> describe(const StudentList& table) {
  std::vector<std::string> texts;
  for (const auto& student : table) {
    std::string text = student->name() + "|" + student->studentId() + "|";
    for (int32_t grade : student->gradeList().grades()) {
      text += std::to_string(grade) + ",";
    }
    texts.push_back(text);
  }
  return texts;
}

std::vector<const Student*> objectsOf(const StudentList& table) {
  std::vector<const Student*> objects;
  for (const auto& student : table) {
    objects.push_back(student.get());
  }
  return objects;
}

TEST(Reload, ADamagedOrMissingFileLeavesTheTableAsItWas) {
  ScratchFolder folder;
  const std::string longName(10000, 'n');  // bigger than the reader's own buffer
  struct Case {
    const char* what;
    std::string image;
    LoadStatus status;
  };
  const Case cases[] = {
      {"cut short", kExampleImage.substr(0, 20), LoadStatus::kDamaged},
      {"grade count 7", le32(1) + studentRecord("A", "1", {1, 2, 3, 4, 5, 6, 7}),
       LoadStatus::kDamaged},
      {"second student cut short, big file",
       le32(2) + studentRecord(longName, "1", {}) + le32(3) + "ab", LoadStatus::kDamaged},
  };
  StudentList table = tableOf({{"Old", "O1"}, {"Older", "O2"}});
  const auto before = describe(table);
  const auto objects = objectsOf(table);
  for (const Case& c : cases) {
    writeFile(folder.file("db"), c.image);
    LoadReport report;
    EXPECT_EQ(reloadDatabaseFile(folder.file("db"), kMaxStudents, table, &report), c.status)
        << c.what;
    EXPECT_EQ(describe(table), before) << c.what;
    EXPECT_EQ(objectsOf(table), objects) << c.what;
    EXPECT_FALSE(report.reason.empty()) << c.what;
  }
  EXPECT_EQ(reloadDatabaseFile(folder.file("missing"), kMaxStudents, table),
            LoadStatus::kCannotOpen);
  EXPECT_EQ(describe(table), before);
}

TEST(Reload, ALoadedFileReusesTheTablesStudentsAndKeepsNoSpareRoom) {
  ScratchFolder folder;
  const std::string longName(40, 'L');
  StudentList table = tableOf({{longName, "ID000001"}, {"Two", "ID000002"}, {"Three", "3"}});
  const auto objects = objectsOf(table);

  // Fewer students: the first two objects are reused, the third goes.
  writeFile(folder.file("db"), le32(2) + studentRecord("Al", "ID000009", {90}) +
                                   studentRecord(std::string("Bo\0b", 4), "X", {1, 2}));
  ASSERT_EQ(reloadDatabaseFile(folder.file("db"), kMaxStudents, table), LoadStatus::kLoaded);
  EXPECT_EQ(describe(table), (std::vector<std::string>{"Al|ID000009|90,", "Bo|X|1,2,"}));
  EXPECT_EQ(objectsOf(table), (std::vector<const Student*>{objects[0], objects[1]}));
  EXPECT_LE(table[0]->name().capacity(), std::string().capacity()) << "the long name's room stayed";

  // More students, one in a file bigger than the reader's own buffer.
  const std::string bigName(10000, 'b');
  writeFile(folder.file("db"), le32(3) + studentRecord("A", "1", {}) +
                                   studentRecord(bigName, "2", {5}) + studentRecord("C", "3", {}));
  ASSERT_EQ(reloadDatabaseFile(folder.file("db"), kMaxStudents, table), LoadStatus::kLoaded);
  EXPECT_EQ(describe(table), (std::vector<std::string>{"A|1|", bigName + "|2|5,", "C|3|"}));
  EXPECT_EQ(table[1]->name().capacity(), bigName.size());
}

}  // namespace
