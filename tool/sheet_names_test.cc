/*
 * Feeds lists of class names to sheetNames and compares each sheet's name and the reason it was
 * changed with the expected pair at the same position. A whole list goes through one call, so
 * names in a row can collide with each other, as the rows about taken names need.
 */
#include "tool/sheet_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `sheets[i]` is what `classes[i]` must become, so both lists have the same length and order.
struct Case {
  const char* what;
  std::vector<std::string> classes;
  std::vector<SheetName> sheets;
};

TEST(SheetNames, KeepExcelsRulesAndSayTheFirstOneBroken) {
  // 31 characters but 93 bytes in UTF-8, so a limit counted in bytes would cut it. Below,
  // substr(0, 27 * 3) keeps 27 whole characters and leaves four for " (2)", which makes 31 again.
  const std::string thirtyOne = "三年甲班的學生三年甲班的學生三年甲班的學生三年甲班的學生三年甲";
  // After 29 x's it ends exactly at 31 units, so only the "y" is cut. After 30 x's it would end at
  // 32 and is dropped whole, which leaves a name of 30.
  const std::string emoji = "\xf0\x9f\x98\x80";  // U+1F600: two UTF-16 units
  const Case cases[] = {
      {"kept", {"3A", "三年甲班", "a b"}, {{"3A"}, {"三年甲班"}, {"a b"}}},
      {"each forbidden character",
       {"[a]:*?/\\", "x\ty\x7f"},
       {{"_a______", SheetRename::kForbidden}, {"x_y_", SheetRename::kForbidden}}},
      {"31 characters, not bytes",
       {thirtyOne, thirtyOne + "班"},
       {{thirtyOne}, {thirtyOne.substr(0, 27 * 3) + " (2)", SheetRename::kTooLong}}},
      {"cut at 31",
       {"A" + thirtyOne},
       {{"A" + thirtyOne.substr(0, 30 * 3), SheetRename::kTooLong}}},
      {"a character beyond U+FFFF counts two",
       {std::string(29, 'x') + emoji + "y", std::string(30, 'x') + emoji},
       {{std::string(29, 'x') + emoji, SheetRename::kTooLong},
        {std::string(30, 'x'), SheetRename::kTooLong}}},
      {"apostrophes at the ends",
       {"'a'", "b'c", "'"},
       {{"_a_", SheetRename::kApostrophe}, {"b'c"}, {"_", SheetRename::kApostrophe}}},
      {"a cut that ends in an apostrophe",
       {std::string(30, 'a') + "'b"},
       {{std::string(30, 'a') + "_", SheetRename::kTooLong}}},
      {"empty", {""}, {{"_", SheetRename::kEmpty}}},
      {"Excel's own, in any case",
       {"history", "History (2)"},
       {{"history (2)", SheetRename::kTaken}, {"History (2) (2)", SheetRename::kTaken}}},
      {"equal without regard to case, Greek too",
       {"Ω班", "ω班", "a[1]", "a_1_", "A_1_"},
       {{"Ω班"},
        {"ω班 (2)", SheetRename::kTaken},
        {"a_1_", SheetRename::kForbidden},
        {"a_1_ (2)", SheetRename::kTaken},
        {"A_1_ (3)", SheetRename::kTaken}}},
      {"a number added within 31",
       {thirtyOne, thirtyOne},
       {{thirtyOne}, {thirtyOne.substr(0, 27 * 3) + " (2)", SheetRename::kTaken}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SheetName> sheets = sheetNames(c.classes);
    // Stops the test on a wrong count, since the loop below indexes both lists by the same `i`.
    ASSERT_EQ(sheets.size(), c.sheets.size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      EXPECT_EQ(sheets[i].name, c.sheets[i].name) << i;
      EXPECT_EQ(sheets[i].why, c.sheets[i].why) << i;
    }
  }
}

}  // namespace
