// The formula guard: each place where a spreadsheet splitting on the comma,
// ; or TAB would start a cell gets a ' before a formula, and the guard
// comes off again exactly.

#include "tool/formula_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormulaGuard, GuardsEachPieceAndComesOffExactly) {
  struct Case {
    std::string text;
    std::string guarded;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"=1+1", "'=1+1"},
      {"'x", "''x"},
      {"a-b=c", "a-b=c"},  // only where a piece starts
      {"X;=1+1", "X;'=1+1"},
      {";+1;-1;@A1", ";'+1;'-1;'@A1"},
      {"a;'b", "a;''b"},
      {"a\t=1", "a\t'=1"},
      {"\t=1", "'\t'=1"},  // a TAB starts the first piece and ends it
      {"a\t\tb", "a\t'\tb"},
      {"a;\"=1", "a;'\"=1"},  // a quote opens a cell only after a split
      {"\"=1", "\"=1"},
      {"a\n=1\r@2", "a\n'=1\r'@2"},
      {"a;", "a;"},
      {"\xa4\xfd\xa1\x40;=\xa9\xfa", "\xa4\xfd\xa1\x40;'=\xa9\xfa"},  // 王　明 with ;=
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(guardFormulas(c.text), c.guarded);
    EXPECT_EQ(unguardFormulas(c.guarded), c.text);
  }
}

}  // namespace
