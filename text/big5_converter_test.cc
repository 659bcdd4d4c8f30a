// The Big5/UTF-8 converter against glibc's iconv, used here directly: every
// two-byte sequence must come out as iconv reads it, one U+FFFD for each
// byte iconv refuses. And the system's conversion it is built on.

#include "text/big5_converter.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

#include "tests/support/big5.h"

namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

// iconv's reading of `bytes`, with a U+FFFD and a skip for each refused byte.
std::string iconvReading(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP950");
  std::string out;
  while (!bytes.empty()) {
    std::string in(bytes);
    char buffer[64];
    char* from = in.data();
    std::size_t fromLeft = in.size();
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t result = iconv(cd, &from, &fromLeft, &to, &toLeft);
    out.append(buffer, sizeof buffer - toLeft);
    bytes.remove_prefix(in.size() - fromLeft);
    if (result == static_cast<std::size_t>(-1)) {
      out.append(kReplacement);
      bytes.remove_prefix(1);
    }
  }
  iconv_close(cd);
  return out;
}

TEST(Big5Converter, ReadsEveryTwoByteSequenceAsIconvDoes) {
  auto converter = Big5Converter::open();
  ASSERT_TRUE(converter);
  int checked = 0;
  for (unsigned first = 0x80; first <= 0xff; ++first) {
    for (unsigned second = 0; second <= 0xff; ++second) {
      const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
      std::string out;
      EXPECT_EQ(converter->toUtf8(bytes, out, true), 2U);
      ASSERT_EQ(out, iconvReading(bytes)) << std::hex << first << " " << second;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 128 * 256);
}

TEST(Big5Converter, LeavesACharacterCutByTheEndForTheNextCall) {
  auto converter = Big5Converter::open();
  ASSERT_TRUE(converter);
  const std::string text = big5("成績A\\功");  // 功 is A5 5C: its second byte is a backslash
  std::string out;
  std::size_t used =
      converter->toUtf8(std::string_view(text).substr(0, text.size() - 1), out, false);
  EXPECT_EQ(used, text.size() - 2);
  used += converter->toUtf8(std::string_view(text).substr(used), out, false);
  EXPECT_EQ(used, text.size());
  EXPECT_EQ(out, "成績A\\功");

  out.clear();
  EXPECT_EQ(converter->toUtf8("\xaa", out, true), 1U);
  EXPECT_EQ(out, kReplacement) << "a lead byte at the very end is shown, not dropped";
}

TEST(Big5Converter, TakesOnlyUtf8ThatBig5HoldsAndThatConvertsBack) {
  auto converter = Big5Converter::open();
  ASSERT_TRUE(converter);
  struct Case {
    const char* name;
    std::string utf8;
    std::size_t badAt;  // npos: all of it converts
  };
  const Case cases[] = {
      {"ASCII and Chinese", "ab 許功蓋\r\n", std::string_view::npos},
      {"full-width space", "甲\u3000乙", std::string_view::npos},
      {"a character Big5 lacks", "王刘", 3},
      {"a stray continuation byte", "a\x80", 1},
      {"a lead byte then ASCII",
       "王\xe7"
       "a",
       3},
      {"an overlong slash", "\xc0\xaf", 0},
      {"a surrogate", "\xed\xa0\x80", 0},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"an emoji", "x\xf0\x9f\x98\x80", 1},
  };
  for (const auto& check : cases) {
    std::string out;
    EXPECT_EQ(converter->toBig5(check.utf8, out), check.badAt) << check.name;
    if (check.badAt == std::string_view::npos) {
      EXPECT_EQ(out, big5(check.utf8)) << check.name;
    }
  }
}

// The system's conversion under the converter: each call starts afresh and
// says how far it got, and whether it stopped at a character the end of the
// input cuts in two (which the converter takes for a lead byte) or at one
// that does not convert.
TEST(Big5Backend, SaysHowFarItConvertedAndWhy) {
  using Direction = Big5Backend::Direction;
  struct Case {
    const char* what;
    Direction direction;
    std::string in;
    std::string out;  // UTF-8 for either direction; compared in the target's encoding
    std::size_t consumed;
    bool cutShort;
  };
  const Case cases[] = {
      {"Big5, all of it", Direction::kBig5ToUtf8, big5("成績A\\功"), "成績A\\功", 8, false},
      {"Big5 whose end cuts a character", Direction::kBig5ToUtf8, big5("成績") + "\xa5", "成績", 4,
       true},
      {"Big5 with a byte that is not", Direction::kBig5ToUtf8, "A\xff" + big5("成"), "A", 1, false},
      {"UTF-8, all of it", Direction::kUtf8ToBig5, "許功蓋", "許功蓋", 9, false},
      {"UTF-8 whose end cuts a character", Direction::kUtf8ToBig5, "王\xe7", "王", 3, true},
      {"UTF-8 with a character Big5 lacks", Direction::kUtf8ToBig5, "王刘", "王", 3, false},
  };
  for (Direction direction : {Direction::kBig5ToUtf8, Direction::kUtf8ToBig5}) {
    std::optional<Big5Backend> backend = Big5Backend::open(direction);
    ASSERT_TRUE(backend);
    for (int round = 0; round < 2; ++round) {  // the second round follows stopped conversions
      for (const Case& c : cases) {
        if (c.direction != direction) {
          continue;
        }
        std::string out = "x";
        Big5Backend::Converted converted = backend->convert(c.in, out);
        EXPECT_EQ(converted.consumed, c.consumed) << c.what;
        EXPECT_EQ(converted.cutShort, c.cutShort) << c.what;
        EXPECT_EQ(out, "x" + (direction == Direction::kUtf8ToBig5 ? big5(c.out) : c.out)) << c.what;
      }
    }
  }
}

}  // namespace
