/*
 * Decodes one character from the front of a byte string. The first byte sets the length, each
 * later byte adds six bits, and the finished value is judged last; a refusal returns a default
 * Decoded, length 0.
 */
#include "text/utf8.h"

namespace utf8 {

namespace {

constexpr uint32_t kLastCodePoint = 0x10ffff;
constexpr uint32_t kFirstSurrogate = 0xd800;
constexpr uint32_t kLastSurrogate = 0xdfff;

}  // namespace

Decoded decode(std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  auto first = static_cast<unsigned char>(bytes[0]);
  std::size_t length = sequenceLength(first);
  if (length == 0 || bytes.size() < length) {
    return {};
  }
  if (length == 1) {
    return {1, first};
  }
  // Masks off the length marker: for length 3 the mask is 0x0f, so E6 leaves 6.
  uint32_t codePoint = first & (0x7fU >> length);
  for (std::size_t k = 1; k < length; ++k) {
    auto next = static_cast<unsigned char>(bytes[k]);
    if (!isContinuation(next)) {
      return {};
    }
    codePoint = (codePoint << 6) | (next & 0x3fU);
  }
  // The fewest bytes each value takes: more is an overlong form.
  static constexpr uint32_t kLeast[kLongestSequence + 1] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 AF and ED A0 80 are well formed byte by byte; only their values, 0x2F and 0xD800, rule
  // them out.
  if (codePoint < kLeast[length] || codePoint > kLastCodePoint ||
      (codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate)) {
    return {};
  }
  return {length, codePoint};
}

}  // namespace utf8
