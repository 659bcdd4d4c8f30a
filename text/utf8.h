#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// UTF-8 as gradebook reads it: the one decoder of a character, strict, and
// the encodings of the characters with a role of their own.

namespace utf8 {

// U+FFFD, shown in place of bytes that are no character.
inline constexpr std::string_view kReplacement = "\xef\xbf\xbd";
// U+FEFF, which marks a text as UTF-8 at its start.
inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

struct Decoded {
  std::size_t length = 0;  // 0: the bytes there are not a character
  uint32_t codePoint = 0;
};

// The most bytes a character takes.
inline constexpr std::size_t kLongestSequence = 4;

// A byte that goes on a character (10xxxxxx) rather than starting one.
constexpr bool isContinuation(unsigned char byte) { return (byte & 0xc0U) == 0x80U; }

// The length a character has from its first byte; 0 for a byte that cannot
// start one (C0 and C1 could only start overlong forms, F5 and up values
// past U+10FFFF). Says nothing of the bytes that follow: for text known to
// be valid.
constexpr std::size_t sequenceLength(unsigned char first) {
  if (first < 0x80) {
    return 1;
  }
  if (first >= 0xc2 && first <= 0xdf) {
    return 2;
  }
  if (first >= 0xe0 && first <= 0xef) {
    return 3;
  }
  if (first >= 0xf0 && first <= 0xf4) {
    return 4;
  }
  return 0;
}

// The character at the start of `bytes`. Refused (length 0): a byte that
// cannot start a character, a sequence that is cut off or broken, an
// overlong form, a surrogate, and anything past U+10FFFF.
Decoded decode(std::string_view bytes);

}  // namespace utf8
