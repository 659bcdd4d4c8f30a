// The grade rules (what add and set accept, refuse and say), the rounded
// average, and the grades line of the printout.

#include "records/grade_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "storage/coding.h"
#include "tests/support/big5.h"
#include "tests/support/captured_console.h"

namespace {

// The two ends of int32 lie far outside 0..100, so they reach a list only through read; the set
// cases also use them as positions.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// A list built through add; every grade must be taken silently.
GradeList addedList(const std::vector<int32_t>& grades, CapturedConsole& out) {
  GradeList list;
  for (int32_t grade : grades) {
    EXPECT_TRUE(list.add(grade, out.console())) << grade;
  }
  // Reading the output also empties it, so a caller's next taken() shows only what the call under
  // test wrote.
  EXPECT_EQ(out.taken(), "");
  return list;
}

// The grade part of a database record: count, then the grades, little-endian.
std::string gradeBytes(const std::vector<int32_t>& grades) {
  std::string bytes;
  // Working on the unsigned bits keeps the shifts well defined for negative grades: -7 is FFFFFFF9
  // and goes out as F9 FF FF FF.
  auto put = [&bytes](int32_t value) {
    auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((bits >> shift) & 0xFFU));
    }
  };
  put(static_cast<int32_t>(grades.size()));
  for (int32_t grade : grades) {
    put(grade);
  }
  return bytes;
}

// Copies the grades in use into a vector, because std::span has no == for EXPECT_EQ to call.
std::vector<int32_t> held(const GradeList& list) {
  return {list.grades().begin(), list.grades().end()};
}

// `before` goes through addedList, so it may hold at most six grades, each 0 to 100. `message` is
// the bare text; the test puts the ">>" and the newline around it.
struct AddCase {
  std::vector<int32_t> before;
  int32_t grade;
  bool accepted;
  std::string_view message;  // UTF-8
};

// Steps across each limit: 0 and 100 are taken, -1 and 101 are not, and five held grades leave
// room for one more. A full list gives its message even when the grade is out of range too.
TEST(GradeListAdd, AcceptsZeroToHundredUpToSixAndRefusesTheRest) {
  const std::string_view kTooMany = "超過個人最多成績筆數無法加入資料庫內";
  const AddCase cases[] = {
      {{}, 0, true, ""},
      {{}, 100, true, ""},
      {{1, 2, 3, 4, 5}, 100, true, ""},  // the sixth
      {{50}, -1, false, ""},
      {{50}, 101, false, ""},
      {{}, kMin, false, ""},
      {{}, kMax, false, ""},
      {{1, 2, 3, 4, 5, 6}, 80, false, kTooMany},
      {{1, 2, 3, 4, 5, 6}, 150, false, kTooMany},  // full comes before range
      {{1, 2, 3, 4, 5, 6}, -1, false, kTooMany},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before.size() << " held, add " << c.grade);
    CapturedConsole out;
    GradeList list = addedList(c.before, out);
    // A refused grade must leave the list as it was, so the expectation grows only for accepted
    // cases.
    std::vector<int32_t> expected = c.before;
    if (c.accepted) {
      expected.push_back(c.grade);
    }
    EXPECT_EQ(list.add(c.grade, out.console()), c.accepted);
    // A silent case must stay wholly empty; wrapping an empty message would expect a bare ">>"
    // line.
    std::string message = c.message.empty() ? "" : ">>" + std::string(c.message) + "\n";
    EXPECT_EQ(out.taken(), big5Lines(message));
    EXPECT_EQ(held(list), expected);
    EXPECT_EQ(list.count(), static_cast<int32_t>(expected.size()));

    // append follows the same rules and says nothing.
    GradeList appended = addedList(c.before, out);
    // This needs a fresh list, as `list` may already hold the grade: with five before, appending
    // to it would be the seventh and be refused.
    EXPECT_EQ(appended.append(c.grade), c.accepted);
    EXPECT_EQ(out.taken(), "");
    EXPECT_EQ(held(appended), expected);
  }
}

// Unlike in AddCase, `message` is the whole output, with ">>" and newline. For a refused change,
// `after` equals `before`.
struct SetCase {
  std::vector<int32_t> before;
  int32_t position;
  int32_t grade;
  bool accepted;
  std::vector<int32_t> after;
  std::string_view message;  // UTF-8, empty for none
};

// A bad position is reported even when the grade is bad as well (4 with 150), while a bad grade at
// a good position is silent (2 with 101). Positions above the count and below 1 have different
// messages. kMin minus 1 overflows int32, so a position must be checked before it becomes an
// index.
TEST(GradeListSet, ChecksPositionThenGradeAndReplacesInPlace) {
  const std::vector<int32_t> three = {70, 80, 90};
  const SetCase cases[] = {
      {three, 1, 0, true, {0, 80, 90}, ""},
      {three, 3, 100, true, {70, 80, 100}, ""},
      {three, 2, 101, false, three, ""},
      {three, 2, -1, false, three, ""},
      {three, 4, 50, false, three, ">>目前成績中無第4筆資料, 請重新輸入\n"},
      {three, 4, 150, false, three, ">>目前成績中無第4筆資料, 請重新輸入\n"},
      {three, 0, 50, false, three, ">>無法更新第0筆資料, 請重新輸入\n"},
      {three, -2, 50, false, three, ">>無法更新第-2筆資料, 請重新輸入\n"},
      {three, 0, 150, false, three, ">>無法更新第0筆資料, 請重新輸入\n"},
      // An empty list refuses every position.
      {{}, 1, 50, false, {}, ">>目前成績中無第1筆資料, 請重新輸入\n"},
      {{}, kMax, 50, false, {}, ">>目前成績中無第2147483647筆資料, 請重新輸入\n"},
      {{}, 0, 50, false, {}, ">>無法更新第0筆資料, 請重新輸入\n"},
      {{}, kMin, 50, false, {}, ">>無法更新第-2147483648筆資料, 請重新輸入\n"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.before.size() << " held, set " << c.position << " to " << c.grade);
    CapturedConsole out;
    GradeList list = addedList(c.before, out);
    EXPECT_EQ(list.set(c.position, c.grade, out.console()), c.accepted);
    EXPECT_EQ(out.taken(), big5Lines(c.message));
    EXPECT_EQ(held(list), c.after);
  }
}

// delivered() gives, and removes, only what has been flushed. After the second set it is therefore
// empty, and the waiting message appears only in taken().
TEST(GradeListSet, NoSuchPositionIsFlushedAtOnceButCannotUpdateWaitsInTheBuffer) {
  CapturedConsole out;
  GradeList list = addedList({70}, out);
  list.set(2, 50, out.console());
  EXPECT_EQ(out.delivered(), big5Lines(">>目前成績中無第2筆資料, 請重新輸入\n"));
  list.set(0, 50, out.console());
  EXPECT_EQ(out.delivered(), "");
  EXPECT_EQ(out.taken(), big5Lines(">>無法更新第0筆資料, 請重新輸入\n"));
}

// Replacing 70 with 90 keeps the count at 2 and makes the mean 170 / 2 = 85. The grades line ends
// with a space after its last grade.
TEST(GradeListSet, ChangedGradeShowsInPrintAndAverage) {
  CapturedConsole out;
  GradeList list = addedList({70, 80}, out);
  ASSERT_TRUE(list.set(1, 90, out.console()));
  EXPECT_EQ(list.count(), 2);
  list.print(out.console());
  EXPECT_EQ(out.taken(), big5Lines(">>成績：90 80 \n>>平均成績是：85\n"));
}

struct AverageCase {
  std::vector<int32_t> grades;
  int32_t average;
};

TEST(GradeListAverage, RoundsTheMeanHalfUp) {
  const AverageCase cases[] = {
      {{100}, 100},       {{85, 90}, 88},        {{59, 60}, 60},          {{70, 80, 80}, 77},
      {{80, 80, 81}, 80}, {{99, 100, 100}, 100}, {{0, 0, 0, 0, 0, 3}, 1}, {{0}, 0},
  };
  for (const AverageCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.grades));
    CapturedConsole out;
    EXPECT_EQ(addedList(c.grades, out).average(), c.average);
  }
}

// Grades from a file are taken as they stand: the sum is single precision,
// mean + 0.5 is cut toward zero, and what exceeds int32 is clamped.
TEST(GradeListAverage, StaysDefinedForAnyGradesAFileHolds) {
  // As a float, kMax becomes 2147483648, hence the clamp. For -3 and -4, -3.5 + 0.5 gives -3.
  // 16777217 becomes 16777216 and adding 1 changes nothing, so the mean is 8388608 where exact
  // sums give 8388609. The half in -2147483647.5 does not fit a float, so the mean needs a wider
  // type than the sum.
  const AverageCase cases[] = {
      {{kMax, kMax, kMax, kMax, kMax, kMax}, kMax},
      {{kMax}, kMax},
      {{kMin, kMin, kMin, kMin, kMin, kMin}, -2147483647},  // -2147483647.5 cut toward zero
      {{kMin}, -2147483647},
      {{kMax, kMin, kMax, kMin, kMax, kMin}, 0},
      {{kMax, kMax, 0}, 1431655765},
      {{kMin, kMin, kMax, 100, -100, 0}, -357913940},  // exact: -357913941
      {{-1}, 0},
      {{-3, -4}, -3},
      {{16777217, 1}, 8388608},  // the float sum loses the 1s
  };
  for (const AverageCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.grades));
    GradeList list;
    const std::string bytes = gradeBytes(c.grades);
    // The reader keeps a view of these bytes, so they live in a named string that outlasts it.
    ByteReader reader(bytes);
    // These grades would be refused by add, so they come in through read. Stopping on failure also
    // keeps average() from running on an empty list.
    ASSERT_TRUE(list.read(reader));
    ASSERT_EQ(held(list), c.grades);
    EXPECT_EQ(list.average(), c.average);
  }
}

// A full list of the longest grades a file can hold is printed whole.
TEST(GradeListPrint, PrintsTheLongestGradesAFileHolds) {
  // Five grades take the full 10 or 11 characters. The float sum is -2147483648, as the -7 is lost
  // in rounding; a sixth of it plus 0.5 is -357913940.83, cut to -357913940.
  const std::vector<int32_t> grades = {kMin, kMax, kMin, kMax, kMin, -7};
  GradeList list;
  const std::string bytes = gradeBytes(grades);
  ByteReader reader(bytes);
  ASSERT_TRUE(list.read(reader));
  CapturedConsole out;
  list.print(out.console());
  EXPECT_EQ(out.taken(), big5Lines(">>成績：-2147483648 2147483647 -2147483648 2147483647 "
                                   "-2147483648 -7 \n>>平均成績是：-357913940\n"));
}

}  // namespace
