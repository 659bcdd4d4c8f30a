// A student's printout, name matching, and the grade operations it passes on.

#include "records/student.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "tests/support/big5.h"
#include "tests/support/captured_console.h"

namespace {

struct PrintCase {
  std::string_view name;  // UTF-8; the student gets its Big5 bytes
  std::string_view id;
  std::vector<int32_t> grades;
  std::string_view printed;  // UTF-8
};

// Covers a student without grades, whose printout has one line in place of the grades and average,
// and empty names and IDs, whose labels are still printed.
TEST(StudentPrint, WritesNameIdThenGradesAndAverage) {
  const PrintCase cases[] = {
      {"abc", "A01", {}, ">>姓名：abc\n>>學號：A01\n>>目前沒有記錄任何資料\n"},
      {"abc", "A01", {85, 90}, ">>姓名：abc\n>>學號：A01\n>>成績：85 90 \n>>平均成績是：88\n"},
      {"", "", {}, ">>姓名：\n>>學號：\n>>目前沒有記錄任何資料\n"},
      {"", "", {100}, ">>姓名：\n>>學號：\n>>成績：100 \n>>平均成績是：100\n"},
      // 許 and 功 end in the byte 5C; every byte must pass as it is.
      {"林許功",
       "學號B7",
       {0, 0, 0, 0, 0, 3},
       ">>姓名：林許功\n>>學號：學號B7\n>>成績：0 0 0 0 0 3 \n>>平均成績是：1\n"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.printed);
    CapturedConsole out;
    // Student stores and prints bytes unconverted, so the test encodes the name and ID before
    // handing them over.
    Student student(big5(c.name), big5(c.id));
    for (int32_t grade : c.grades) {
      // The output is not emptied before print, so a message from addGrade would show up in the
      // comparison below.
      ASSERT_TRUE(student.addGrade(grade, out.console()));
    }
    student.print(out.console());
    EXPECT_EQ(out.taken(), big5Lines(c.printed));
  }
}

// "ab" and "abc2" make sure that neither a shorter nor a longer word matches on a shared
// beginning.
TEST(StudentMatchesName, ComparesEveryByteWithoutFolding) {
  const struct {
    std::string_view word;
    bool matches;
  } cases[] = {
      {"abc", true}, {"ABC", false}, {"ab", false}, {"abc2", false}, {"", false},
  };
  Student student("abc", "A01");
  for (const auto& c : cases) {
    EXPECT_EQ(student.matchesName(c.word), c.matches) << c.word;
  }
}

TEST(Student, KeepsItsOwnCopyOfNameAndId) {
  std::string name = "abc";
  std::string id = "A01";
  Student student(name, id);
  // The new values have the same length and overwrite the caller's strings, so a student holding
  // only views of them would now show "xyz" and "B02".
  name.assign("xyz");
  id.assign("B02");
  EXPECT_TRUE(student.matchesName("abc"));
  EXPECT_EQ(student.name(), "abc");
  EXPECT_EQ(student.studentId(), "A01");
}

// The refused 101 is not stored, so the count stays 1 and position 2 does not exist. That refusal
// writes the only message, as a grade out of range is refused silently.
TEST(Student, GradeOperationsPassPositionAndGradeThrough) {
  CapturedConsole out;
  Student student("abc", "A01");
  EXPECT_TRUE(student.addGrade(70, out.console()));
  EXPECT_FALSE(student.addGrade(101, out.console()));
  EXPECT_TRUE(student.setGrade(1, 55, out.console()));
  EXPECT_FALSE(student.setGrade(2, 60, out.console()));
  EXPECT_EQ(out.taken(), big5Lines(">>目前成績中無第2筆資料, 請重新輸入\n"));
  const std::vector<int32_t> expected = {55};
  EXPECT_EQ(std::vector<int32_t>(student.gradeList().grades().begin(),
                                 student.gradeList().grades().end()),
            expected);
}

}  // namespace
