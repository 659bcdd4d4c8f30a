// The substitution that puts values into a translated message: whatever a
// catalog holds, the values land where its placeholders are and nothing
// else is read.

#include "tool/translation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Fill, PutsEachValueWhereItsPlaceholderIsAndNothingElse) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"cannot open %1: %2", "cannot open a.db: gone"},
      {"%2：無法開啟 %1", "gone：無法開啟 a.db"},  // a translation may reorder
      {"%1 and %1", "a.db and a.db"},
      {"only %2", "only gone"},  // or leave a value out
      {"100%% of %1", "100% of a.db"},
      {"%3 and %9 have no value", "%3 and %9 have no value"},
      {"%0 %x % at the end %", "%0 %x % at the end %"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fill(c.pattern, {"a.db", "gone"}), c.expected) << c.pattern;
  }
}

TEST(Fill, LeavesPlaceholdersInsideValuesAlone) {
  EXPECT_EQ(fill("%1 then %2", {"%2%%", "x"}), "%2%% then x");
}

}  // namespace
