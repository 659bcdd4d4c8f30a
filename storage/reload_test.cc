// Reloading a table from its file: the table's own students are reused when
// the file loads, and the table is left exactly as it was when it does not.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "records/limits.h"
#include "storage/database_file.h"
#include "tests/support/database_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/program_run.h"

namespace {

constexpr int32_t kMaxStudents = limits::kMaxStudents;

// A table as the program keeps it: slots for the most students, the first
// `count` of them filled.
struct Table {
  explicit Table(std::initializer_list<std::pair<std::string, std::string>> students)
      : slots(kMaxStudents) {
    for (const auto& [name, id] : students) {
      slots[static_cast<std::size_t>(count++)] = std::make_unique<Student>(name, id);
    }
  }
  LoadResult reload(const std::string& path) {
    return reloadDatabaseFile(path, kMaxStudents, slots, count);
  }

  StudentList slots;
  int32_t count = 0;
};

std::vector<std::string> describe(const Table& table) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < table.count; ++i) {
    const auto& student = table.slots[static_cast<std::size_t>(i)];
    std::string text = student->name() + "|" + student->studentId() + "|";
    for (int32_t grade : student->gradeList().grades()) {
      text += std::to_string(grade) + ",";
    }
    texts.push_back(text);
  }
  return texts;
}

// Every slot's object, so that an emptied slot shows as well.
std::vector<const Student*> objectsOf(const Table& table) {
  std::vector<const Student*> objects;
  for (const auto& student : table.slots) {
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
  Table table({{"Old", "O1"}, {"Older", "O2"}});
  const auto before = describe(table);
  const auto objects = objectsOf(table);
  for (const Case& c : cases) {
    writeFile(folder.file("db"), c.image);
    LoadResult result = table.reload(folder.file("db"));
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(describe(table), before) << c.what;
    EXPECT_EQ(objectsOf(table), objects) << c.what;
    EXPECT_NE(result.why.code, LoadReason::kNone) << c.what;
  }
  EXPECT_EQ(table.reload(folder.file("missing")).status, LoadStatus::kCannotOpen);
  EXPECT_EQ(describe(table), before);
}

TEST(Reload, ALoadedFileReusesTheTablesStudentsAndKeepsNoSpareRoom) {
  ScratchFolder folder;
  const std::string longName(40, 'L');
  Table table({{longName, "ID000001"}, {"Two", "ID000002"}, {"Three", "3"}});
  const auto objects = objectsOf(table);

  // Fewer students: the first two objects are reused, the third goes.
  writeFile(folder.file("db"), le32(2) + studentRecord("Al", "ID000009", {90}) +
                                   studentRecord(std::string("Bo\0b", 4), "X", {1, 2}));
  ASSERT_EQ(table.reload(folder.file("db")).status, LoadStatus::kLoaded);
  EXPECT_EQ(describe(table), (std::vector<std::string>{"Al|ID000009|90,", "Bo|X|1,2,"}));
  std::vector<const Student*> expected(kMaxStudents, nullptr);
  expected[0] = objects[0];
  expected[1] = objects[1];
  EXPECT_EQ(objectsOf(table), expected) << "not reused, or the third not freed";
  EXPECT_LE(table.slots[0]->name().capacity(), std::string().capacity())
      << "the long name's room stayed";

  // More students, one in a file bigger than the reader's own buffer.
  const std::string bigName(10000, 'b');
  writeFile(folder.file("db"), le32(3) + studentRecord("A", "1", {}) +
                                   studentRecord(bigName, "2", {5}) + studentRecord("C", "3", {}));
  ASSERT_EQ(table.reload(folder.file("db")).status, LoadStatus::kLoaded);
  EXPECT_EQ(describe(table), (std::vector<std::string>{"A|1|", bigName + "|2|5,", "C|3|"}));
  EXPECT_EQ(table.slots[1]->name().capacity(), bigName.size());
}

}  // namespace
