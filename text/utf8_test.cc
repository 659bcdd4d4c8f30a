// The UTF-8 decoder against the definition: a sequence is a character
// exactly when it is the shortest encoding of a Unicode scalar value (not a
// surrogate, at most U+10FFFF), which the test makes by encoding values.

#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string encode(uint32_t value) {
  auto byte = [](uint32_t bits) { return static_cast<char>(bits); };
  if (value < 0x80) {
    return {byte(value)};
  }
  if (value < 0x800) {
    return {byte(0xc0 | (value >> 6)), byte(0x80 | (value & 0x3f))};
  }
  if (value < 0x10000) {
    return {byte(0xe0 | (value >> 12)), byte(0x80 | ((value >> 6) & 0x3f)),
            byte(0x80 | (value & 0x3f))};
  }
  return {byte(0xf0 | (value >> 18)), byte(0x80 | ((value >> 12) & 0x3f)),
          byte(0x80 | ((value >> 6) & 0x3f)), byte(0x80 | (value & 0x3f))};
}

bool isScalarValue(uint32_t value) {
  return value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
}

TEST(Utf8Decode, TakesEveryScalarValueFromItsEncodingAndReadsNoFurther) {
  for (uint32_t value = 0; value <= 0x10ffff; ++value) {
    if (!isScalarValue(value)) {
      continue;
    }
    std::string bytes = encode(value);
    utf8::Decoded decoded = utf8::decode(bytes + "\x80");
    ASSERT_EQ(decoded.length, bytes.size()) << std::hex << value;
    ASSERT_EQ(decoded.codePoint, value) << std::hex << value;
  }
}

// Every sequence of three bytes, so every one of one and two bytes too:
// what is taken is a scalar value's own encoding.
TEST(Utf8Decode, TakesNothingElseFromAnyThreeBytes) {
  std::string bytes(3, '\0');
  for (uint32_t all = 0; all < (1U << 24); ++all) {
    bytes[0] = static_cast<char>(all >> 16);
    bytes[1] = static_cast<char>(all >> 8);
    bytes[2] = static_cast<char>(all);
    utf8::Decoded decoded = utf8::decode(bytes);
    if (decoded.length != 0) {
      ASSERT_TRUE(isScalarValue(decoded.codePoint)) << std::hex << all;
      ASSERT_EQ(encode(decoded.codePoint), bytes.substr(0, decoded.length)) << std::hex << all;
    }
  }
}

TEST(Utf8Decode, RefusesWhatIsNoCharacter) {
  const std::pair<const char*, std::string> cases[] = {
      {"nothing", ""},
      {"a stray continuation byte", "\x80"},
      {"an overlong slash in two bytes", "\xc0\xaf"},
      {"an overlong slash in three bytes", "\xe0\x80\xaf"},
      {"an overlong slash in four bytes", "\xf0\x80\x80\xaf"},
      {"the last overlong four-byte form", "\xf0\x8f\xbf\xbf"},
      {"the first surrogate", "\xed\xa0\x80"},
      {"the last surrogate", "\xed\xbf\xbf"},
      {"U+110000", "\xf4\x90\x80\x80"},
      {"a lead byte past U+10FFFF", "\xf5\x80\x80\x80"},
      {"a byte that is never UTF-8", "\xff"},
      {"a character cut off", "\xe6\x9e"},
      {"a four-byte character cut off", "\xf0\x9f\x98"},
      {"a broken sequence", "\xe6\x41\x97"},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_EQ(utf8::decode(bytes).length, 0U) << what;
  }
}

}  // namespace
