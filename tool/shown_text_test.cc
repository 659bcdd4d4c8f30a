// The one rule by which text from outside the tool reaches a terminal:
// printable text as it is, every control, bidi control and byte that is no
// UTF-8 as an escape, and the backslash escaped so that escapes are never
// ambiguous.

#include "tool/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct ShownCase {
  const char* what;
  std::string bytes;
  std::string shown;
};

TEST(ShownText, ShowsEachControlBidiControlAndStrayByteAsAnEscape) {
  const ShownCase cases[] = {
      {"ASCII", "3A class_1 (2024) ~!@#$%^&*", "3A class_1 (2024) ~!@#$%^&*"},
      {"Chinese", "三年甲班 林小明", "三年甲班 林小明"},
      {"other scripts and a full-width space", "Ωж\u3000é", "Ωж\u3000é"},
      {"a backslash", "a\\b\\\\", "a\\\\b\\\\\\\\"},
      {"a backslash before digits", "\\033", "\\\\033"},
      {"C escapes", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
      {"a window title and a cleared screen", "\x1b]0;TITLE\a\x1b[2J", "\\033]0;TITLE\\a\\033[2J"},
      {"a zero byte and the last C0", std::string("a\0\x1f", 3), "a\\000\\037"},
      {"DEL", "x\x7fy", "x\\177y"},
      {"C1: the first, CSI and the last", "\xc2\x80\xc2\x9b\xc2\x9f",
       "\\302\\200\\302\\233\\302\\237"},
      {"U+00A0 is no control", "\xc2\xa0", "\xc2\xa0"},
      {"a right-to-left override", "ab\u202Ecd", "ab\\342\\200\\256cd"},
      {"the first embedding and the pop", "\u202A\u202C", "\\342\\200\\252\\342\\200\\254"},
      {"isolates", "\u2066\u2067\u2068\u2069",
       "\\342\\201\\246\\342\\201\\247\\342\\201\\250\\342\\201\\251"},
      {"marks", "\u200E\u200F\u061C", "\\342\\200\\216\\342\\200\\217\\330\\234"},
      {"a zero-width joiner is no bidi control", "\u200D", "\u200D"},
      {"bytes that start nothing", "\xff\x80z", "\\377\\200z"},
      {"Big5 bytes", "\xaa\x4c\xb3\x5c", "\\252L\\263\\\\"},
      {"an overlong slash", "\xc0\xaf", "\\300\\257"},
      {"a surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
      {"a character cut off at the end", "林\xe6\x9e", "林\\346\\236"},
      {"a character cut off before ASCII",
       "\xe6\x9e"
       "A",
       "\\346\\236A"},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shownText(c.bytes), c.shown);
  }
}

// Cutting shown text at its units never splits an escape or a character.
TEST(ShownText, UnitsAreWholeEscapesAndCharacters) {
  std::string shown = shownText("a\\\x1b\t林\xff\u202E");
  std::vector<std::string> units;
  for (std::string_view rest = shown; !rest.empty();) {
    std::size_t length = shownUnitLength(rest);
    ASSERT_GT(length, 0U);
    units.emplace_back(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  EXPECT_EQ(units, (std::vector<std::string>{"a", "\\\\", "\\033", "\\t", "林", "\\377", "\\342",
                                             "\\200", "\\256"}));
}

}  // namespace
