// The catalog chosen from a user's settings, as gettext chooses it on a
// POSIX system, with the Windows UI language where no locale is set.

#include "tool/language_choice.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(LanguageChoice, FollowsTheVariablesAsGettextDoes) {
  constexpr std::string_view kCatalogs[] = {"zh_TW"};
  constexpr uint16_t kTaiwan = 0x0404;
  constexpr uint16_t kHongKong = 0x0c04;
  constexpr uint16_t kMacao = 0x1404;
  constexpr uint16_t kUnitedStates = 0x0409;
  constexpr uint16_t kSimplified = 0x0804;
  struct Case {
    LanguageSettings settings;
    std::string_view expected;
  };
  const Case cases[] = {
      {{"", "zh_TW.UTF-8", 0}, "zh_TW"},
      {{"", "zh_TW.Big5@x", 0}, "zh_TW"},  // codeset and modifier aside
      {{"", "zh_HK.UTF-8", 0}, ""},        // no catalog of its own
      {{"", "zh_tw.UTF-8", 0}, ""},
      {{"", "C", kTaiwan}, ""},  // a locale set overrides the UI language
      {{"", "POSIX", kTaiwan}, ""},
      {{"", "en_US.UTF-8", kTaiwan}, ""},
      {{"en", "zh_TW.UTF-8", 0}, ""},  // LANGUAGE comes first
      {{"en:zh_TW", "zh_TW.UTF-8", 0}, "zh_TW"},
      {{"C:zh_TW", "zh_TW.UTF-8", 0}, ""},  // C ends the search
      {{":", "zh_TW.UTF-8", 0}, ""},
      {{"zh_TW", "C", 0}, ""},  // but not under the C locale
      {{"zh_TW", "C.UTF-8", 0}, "zh_TW"},
      {{"../zh_TW", "zh_TW.UTF-8", 0}, "zh_TW"},  // an unsafe list is not used
      {{"", "", 0}, ""},                          // nothing set: C
      {{"", "", kTaiwan}, "zh_TW"},
      {{"", "", kHongKong}, "zh_TW"},
      {{"", "", kMacao}, "zh_TW"},
      {{"", "", kSimplified}, ""},
      {{"", "", kUnitedStates}, ""},
      {{"zh_TW", "", kUnitedStates}, "zh_TW"},  // the UI language is no C locale
      {{"en", "", kTaiwan}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chosenCatalog(c.settings, kCatalogs), c.expected)
        << "LANGUAGE=" << c.settings.languageList << " locale " << c.settings.locale
        << " UI language " << c.settings.uiLanguage;
  }
  constexpr std::string_view kLanguageOnly[] = {"zh"};
  EXPECT_EQ(chosenCatalog({"", "zh_TW.UTF-8", 0}, kLanguageOnly), "zh");
}

TEST(LanguageChoice, RefusesAListThatLeadsOutOfTheCatalogFolder) {
  for (std::string_view list : {"/tmp/x", "zh_TW:..", ".", "en:a/b:zh_TW"}) {
    EXPECT_FALSE(isSafeLanguageList(list)) << list;
  }
  for (std::string_view list : {"", "zh_TW", "en::zh_TW", "zh_TW.UTF-8@x", "...:a.b"}) {
    EXPECT_TRUE(isSafeLanguageList(list)) << list;
  }
}

}  // namespace
