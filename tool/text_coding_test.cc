// Big5 <-> UTF-8 through iconv: what counts as convertible, checked against
// bytes written out by hand, and the display form of any bytes.

#include "tool/text_coding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "text/big5_converter.h"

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

// One coder remembers the form of each character it meets; the converter
// asks the system for the whole text every time. They must agree on every
// byte and pair, alone, again once remembered, and inside longer texts.
TEST(TextCoding, RememberedFormsAgreeWithTheWholeTextRoundTrip) {
  std::unique_ptr<Big5Converter> converter = Big5Converter::open();
  ASSERT_NE(converter, nullptr);
  auto wholeText = [&](std::string_view big5, std::string& utf8) {
    utf8.clear();
    converter->toUtf8(big5, utf8, true);
    std::string back;
    return converter->toBig5(utf8, back) == std::string_view::npos && back == big5;
  };
  TextCoder coder;
  std::string good;  // every pair that converts, with ASCII between
  std::string expected;
  for (unsigned lead = 0x80; lead <= 0xff; ++lead) {
    for (unsigned trail = 0; trail <= 0x100; ++trail) {
      std::string big5(1, static_cast<char>(lead));
      if (trail <= 0xff) {
        big5 += static_cast<char>(trail);  // 0x100: the byte alone
      }
      std::string utf8;
      bool converts = wholeText(big5, utf8);
      for (int time = 0; time < 2; ++time) {
        std::string got;
        ASSERT_EQ(coder.big5ToUtf8(big5, got), converts) << std::hex << lead << ' ' << trail;
        EXPECT_EQ(got, utf8);
        std::string back;
        std::string backExpected;
        bool backConverts = converter->toBig5(utf8, backExpected) == std::string_view::npos;
        ASSERT_EQ(coder.utf8ToBig5(utf8, back), backConverts) << std::hex << lead << ' ' << trail;
        if (backConverts) {
          EXPECT_EQ(back, backExpected);
        }
      }
      if (converts) {
        good += big5 + "A";
        expected += utf8 + "A";
      }
    }
  }
  EXPECT_GT(good.size(), std::size_t{3} * 13000);  // Big5 has some 13,000 characters
  std::string got;
  EXPECT_TRUE(coder.big5ToUtf8(good, got));
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(coder.utf8ToBig5(expected, got));
  EXPECT_EQ(got, good);
  EXPECT_FALSE(coder.big5ToUtf8(good + "\xff" + good, got));
  EXPECT_FALSE(coder.utf8ToBig5(expected + "é" + expected, got));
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
