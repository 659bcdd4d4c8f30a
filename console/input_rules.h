#pragma once

#include <cstddef>
#include <string_view>

// How the console takes its input apart, for the console itself and for
// anything that must know what can be typed at its prompts: reads of at
// most 512 bytes, Ctrl+Z as the end of the input, words between whitespace,
// and a name, ID or file name that ends at a zero byte.

namespace input_rules {

// The most bytes one read of the input takes.
inline constexpr std::size_t kReadSize = 512;

// Ends a delivery, and from a file or a pipe the whole input.
inline constexpr char kCtrlZ = '\x1a';

// Whitespace as the C locale has it (space, TAB, LF, VT, FF, CR): the bytes
// that separate words.
constexpr bool isWordSeparator(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// A word taken as a name, ID or file name ends, like a C string, at its
// first zero byte.
inline constexpr char kTextEnd = '\0';
constexpr std::string_view wordText(std::string_view word) {
  return word.substr(0, word.find(kTextEnd));
}

// True for a byte that no name, ID or file name typed at a prompt can hold.
constexpr bool endsTypedText(char byte) { return byte == kTextEnd || isWordSeparator(byte); }

}  // namespace input_rules
