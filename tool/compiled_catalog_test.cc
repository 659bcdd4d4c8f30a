// The lookup in a catalog compiled into the program.

#include "tool/compiled_catalog.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(CompiledCatalog, FindsEachMessageAndNothingElse) {
  // Sorted byte by byte: a byte of UTF-8 sorts after ASCII.
  constexpr CatalogEntry kEntries[] = {{"%1 student", "%1 名學生"},
                                       {"cannot open %1", "無法開啟 %1"},
                                       {"cannot open %1 for writing", "無法開啟 %1 以寫入"},
                                       {"班級", "Class"}};
  for (const CatalogEntry& entry : kEntries) {
    EXPECT_STREQ(findTranslation(kEntries, entry.english), entry.translation) << entry.english;
  }
  for (std::string_view absent : {"", "%1", "cannot open", "cannot open %1 ", "zzz", "班"}) {
    EXPECT_EQ(findTranslation(kEntries, absent), nullptr) << absent;
  }
  EXPECT_EQ(findTranslation({}, "cannot open %1"), nullptr);
}

#ifdef _WIN32
// The catalog of po/zh_TW.po, as the Windows program has it: sorted, so
// that every message is found, and with its Chinese.
TEST(CompiledCatalog, HoldsTheChineseCatalogSorted) {
  auto catalogs = compiledCatalogs();
  if (catalogs.empty()) {
    GTEST_SKIP() << "built without msgfmt or Python: no catalog compiled in";
  }
  ASSERT_EQ(catalogs.size(), 1U);
  EXPECT_EQ(catalogs[0].language, "zh_TW");
  auto entries = catalogs[0].entries;
  ASSERT_GT(entries.size(), 50U);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(std::string_view(entries[i - 1].english), std::string_view(entries[i].english));
    }
    EXPECT_EQ(findTranslation(entries, entries[i].english), entries[i].translation);
  }
  EXPECT_STREQ(findTranslation(entries, "no command given"), "沒有指定指令");
  EXPECT_STREQ(findTranslation(entries, "%1 student"), "%1 名學生");
}
#endif

}  // namespace
