// Case folding by the system's tables: the pairs that a file system which
// ignores case takes for one name, and Chinese, which has no case.

#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(CaseFold, TextsEqualButForCaseHaveOneKey) {
  const std::pair<std::string, std::string> same[] = {
      {"3A", "3a"},       {"Ω", "ω"},           {"Ａ", "ａ"},  // full-width forms
      {"ÉCOLE", "école"}, {"Straße", "STRAßE"},  // ß has no capital of one character: it stays
      {"Жук", "жУК"},
#ifndef _WIN32
      {"ΣΑΣ", "σας"},  // glibc's tables give the final sigma its capital too
#endif
  };
  CaseFolder folder;
  for (const auto& [one, other] : same) {
    EXPECT_EQ(folder.key(one), folder.key(other)) << one << " " << other;
  }
}

TEST(CaseFold, OtherTextsKeepTheirKeysApart) {
  const std::pair<std::string, std::string> apart[] = {
      {"三年甲班", "三年乙班"},
      {"甲", "乙"},
      {"三", "參"},
      {"3A", "3B"},
      {"a", "ａ"},  // a full-width a is another character
      {"ss", "ß"},
      {"3A", "3A "},
      {"\xff", "\xfe"},  // bytes that are not UTF-8 stay themselves
      {"\xff", ""},
  };
  CaseFolder folder;
  for (const auto& [one, other] : apart) {
    EXPECT_NE(folder.key(one), folder.key(other)) << one << " " << other;
  }
  // Chinese is its own key, character by character.
  EXPECT_EQ(folder.key("三年甲班"), U"三年甲班");
}

}  // namespace
