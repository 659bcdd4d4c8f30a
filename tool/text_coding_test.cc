// Big5 <-> UTF-8 through iconv: what counts as convertible, checked against
// bytes written out by hand, and the display form of any bytes.

#include "tool/text_coding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextCoding, ConvertsBig5BothWaysAndRefusesWhatWouldNotComeBack) {
  const std::pair<std::string, std::string> pairs[] = {
      {"\xaa\x4c", "林"},           {"\xb3\x5c\xa5\x5c\xbb\x5c", "許功蓋"},
      {"\xa1\x40", "\xe3\x80\x80"},  // full-width space
      {"A01 ,\"\t", "A01 ,\"\t"},   {"", ""},
  };
  for (const auto& [big5, utf8] : pairs) {
    std::string out;
    EXPECT_TRUE(big5ToUtf8(big5, out)) << utf8;
    EXPECT_EQ(out, utf8);
    EXPECT_TRUE(utf8ToBig5(utf8, out)) << utf8;
    EXPECT_EQ(out, big5);
  }
  std::string out;
  for (std::string bad : {"\xff", "\xaa", "\xaa\x20", "A\xa4"}) {
    EXPECT_FALSE(big5ToUtf8(bad, out)) << bad;
  }
  for (std::string bad : {"é", "😀", "\xe6\x9e", "\xc0\x80", "\xed\xa0\x80"}) {
    EXPECT_FALSE(utf8ToBig5(bad, out)) << bad;
  }
  EXPECT_EQ(firstCharacterWithoutBig5("林A😀é"), "U+1F600");
  EXPECT_EQ(firstCharacterWithoutBig5("林\xff"), "byte 0xFF");
  EXPECT_EQ(firstCharacterWithoutBig5("林"), "");
}

TEST(TextCoding, Utf8ValidityAndDisplay) {
  EXPECT_TRUE(isValidUtf8("林 A\xf0\x9f\x98\x80"));
  for (std::string bad :
       {"\x80", "\xc1\xbf", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\x9e"}) {
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  }
  EXPECT_EQ(big5ForDisplay("\xaa\x4c\xff"
                           "A\x1b[2J"),
            "林\xef\xbf\xbd"
            "A\xef\xbf\xbd[2J");
  EXPECT_EQ(utf8ForDisplay("a\x07\xff林"), "a\xef\xbf\xbd\xef\xbf\xbd林");
}

}  // namespace
