// The details file: what each kind of line gives, every problem with its
// line, the text describe writes read back as it was, and the file's name
// beside a database's.

#include "tool/class_details_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Spelled out in bytes, so that the expectations do not lean on utf8::kByteOrderMark.
const std::string kBom = "\xef\xbb\xbf";

// A field added to ClassDetails must be added here, or the tests will not notice when it differs.
// The tests write EXPECT_TRUE(a == b) because EXPECT_EQ compares inside gtest's templates, where
// lookup by argument does not reach this unnamed namespace.
bool operator==(const ClassDetails& a, const ClassDetails& b) {
  return a.school == b.school && a.term == b.term && a.subject == b.subject &&
         a.teacher == b.teacher && a.gradeNames == b.gradeNames && a.weights == b.weights;
}

TEST(DetailsFile, ReadsWhatEachLineSays) {
  struct Case {
    const char* what;
    std::string text;
    ClassDetails details;
  };
  // Expected by two cases whose keys come in opposite orders. The second has weights above grades,
  // so it passes only while the two are compared after the last line.
  ClassDetails full{"大安國中", "115 上", "數學", "王老師", {"段考一", "段考二", "平時"},
                    {2, 2, 6}};
  // The full-width case mixes both kinds of comma, has full-width spaces at the ends of the list,
  // and gives a weight as "02", which reads as 2.
  const Case cases[] = {
      {"an empty file", "", {}},
      {"comments and blank lines", "# school = x\n\n   \n\t# y\n", {}},
      {"every key, LF",
       "school = 大安國中\nterm = 115 上\nsubject = 數學\nteacher = 王老師\n"
       "grades = 段考一, 段考二, 平時\nweights = 2, 2, 6\n",
       full},
      {"every key, Notepad's BOM and CR LF, no end at the end",
       kBom + "weights=2,2,6\r\ngrades=段考一,段考二,平時\r\nteacher=王老師\r\nsubject=數學\r\n"
              "term=115 上\r\nschool=大安國中",
       full},
      {"full-width commas and spaces",
       "grades =　段考一，段考二 ,平時　\nweights = 02，2，6",
       {"", "", "", "", {"段考一", "段考二", "平時"}, {2, 2, 6}}},
      {"empty values are absent", "school =\ngrades = \nweights =", {}},
      {"a value with = and #", "school = A=B #1", {"A=B #1", "", "", "", {}, {}}},
      {"names without weights, a zero weight", "grades = a, b\n", {"", "", "", "", {"a", "b"}, {}}},
      {"six names",
       "grades = 1,2,3,4,5,6\nweights = 0,0,0,0,0,1000",
       {"", "", "", "", {"1", "2", "3", "4", "5", "6"}, {0, 0, 0, 0, 0, 1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassDetails details;
    std::vector<DetailsProblem> problems;
    EXPECT_TRUE(parseDetails(c.text, details, problems));
    // The message is evaluated only when the check fails, and then there is a first problem to
    // show.
    EXPECT_TRUE(problems.empty()) << problems.front().what;
    EXPECT_TRUE(details == c.details);
  }
}

TEST(DetailsFile, NamesEachProblemWithItsLine) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<DetailsProblem> problems;
  };
  const Case cases[] = {
      {"an unknown key",
       "# x\nschol = A\n",
       {{2,
         "unknown key \"schol\" (the keys are school, term, subject, teacher, grades and "
         "weights)"}}},
      {"a key given twice",
       "term = a\n\nterm = b",
       {{3, "term is given again; line 1 gave it first"}}},
      {"no =", "school\n", {{1, "\"school\" is not a line of KEY = VALUE"}}},
      {"a line that is not UTF-8", "school = \xa4\xa4\n", {{1, "the line is not valid UTF-8"}}},
      {"a control character", "school = a\x01z", {{1, "\"a\\001z\" holds a control character"}}},
      {"seven names",
       "grades = 1,2,3,4,5,6,7",
       {{1, "7 grade names, where a class has at most 6 grades"}}},
      {"an empty name", "grades = a,,c", {{1, "grade name 2 is empty"}}},
      {"a name used twice", "grades = a, b, a", {{1, "two grades would be headed \"a\""}}},
      {"a name that another grade is headed by",
       "grades = 成績2",
       {{1, "two grades would be headed \"成績2\""}}},
      {"a name that heads another column",
       "grades = a, 平均成績",
       {{1, "\"平均成績\" heads another column and cannot name a grade"}}},
      {"a weight that is no number",
       "grades = a\nweights = x",
       {{2, "weight \"x\" is not a whole number from 0 to 1000"}}},
      {"a negative weight",
       "grades = a\nweights = -1",
       {{2, "weight \"-1\" is not a whole number from 0 to 1000"}}},
      {"a weight over the most",
       "grades = a\nweights = 1001",
       {{2, "weight \"1001\" is not a whole number from 0 to 1000"}}},
      {"a fraction",
       "grades = a\nweights = 0.5",
       {{2, "weight \"0.5\" is not a whole number from 0 to 1000"}}},
      {"an empty weight",
       "grades = a,b\nweights = 1,",
       {{2, "weight \"\" is not a whole number from 0 to 1000"}}},
      {"fewer weights than names",
       "weights = 1\ngrades = a, b",
       {{1, "1 weights for 2 grade names: give one weight for each named grade"}}},
      {"weights without names",
       "weights = 1",
       {{1, "1 weights for 0 grade names: give one weight for each named grade"}}},
      {"weights that add up to 0",
       "grades = a,b\nweights = 0, 00",
       {{2, "the weights add up to 0"}}},
      {"every problem, in the order of the lines",
       "x = 1\r\nschool\r\ngrades = ,\r\n",
       {{1, "unknown key \"x\" (the keys are school, term, subject, teacher, grades and weights)"},
        {2, "\"school\" is not a line of KEY = VALUE"},
        {3, "grade name 1 is empty"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClassDetails details;
    std::vector<DetailsProblem> problems;
    EXPECT_FALSE(parseDetails(c.text, details, problems));
    // Fatal, because the loop below uses one index for both vectors and would run past the shorter
    // one.
    ASSERT_EQ(problems.size(), c.problems.size());
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_EQ(problems[i].line, c.problems[i].line);
      EXPECT_EQ(problems[i].what, c.problems[i].what);
    }
    // Good lines do not survive a bad one: in the weight cases the name "a" is accepted on its
    // line, yet the details come back empty.
    EXPECT_TRUE(details == ClassDetails{});
  }
}

TEST(DetailsFile, WhatDescribeWritesReadsBackAsItWas) {
  // No details at all, some left out, and every one given. The last set has weights of 0 beside
  // others and the highest, 1000, which are good as long as they do not add up to 0.
  const ClassDetails cases[] = {
      {},
      {"大安國中", "", "數學", "", {"段考一"}, {}},
      {"A", "B", "C", "D", {"1", "2", "3", "4", "5", "6"}, {1, 0, 2, 0, 3, 1000}},
  };
  for (const ClassDetails& details : cases) {
    std::string text = detailsText(details);
    EXPECT_TRUE(text.starts_with(kBom + "#"));
    EXPECT_TRUE(text.ends_with("\r\n"));
    ClassDetails read;
    std::vector<DetailsProblem> problems;
    EXPECT_TRUE(parseDetails(text, read, problems));
    EXPECT_TRUE(read == details) << text;
  }
  // Pins the exact bytes, since the round trip above would still pass if the comment's wording or
  // the spaces around = changed. The absent term, subject and teacher get no line.
  EXPECT_EQ(detailsText({"大安國中", "", "", "", {"段考一", "平時"}, {4, 6}}),
            kBom +
                "# 班級資料（gradebook-tool describe）：每行「key = 內容」；grades 與 weights "
                "以逗號分隔\r\n"
                "school = 大安國中\r\ngrades = 段考一, 平時\r\nweights = 4, 6\r\n");
}

TEST(DetailsFile, LiesBesideTheDatabaseInPlaceOfItsExtension) {
  // Only the last dot of the last part counts: "3A.v2.db" keeps ".v2", a dot in the folder's name
  // is left alone, and ".db" is a whole name without an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"3A.db", "3A.details.txt"}, {"school/3A.v2.db", "school/3A.v2.details.txt"},
      {"3A", "3A.details.txt"},    {"school.v2/3A", "school.v2/3A.details.txt"},
      {".db", ".db.details.txt"},
  };
  for (const auto& [database, details] : cases) {
    EXPECT_EQ(detailsFileName(database), details);
  }
}

}  // namespace
