/*
 * Rewrites bytes one decoded character at a time into text that a terminal displays without acting
 * on it, and measures such text. shownUnitLength relies on the forms shownText writes: a backslash
 * starts an escape of two bytes, or of four when an octal digit follows. characterColumns stands
 * apart from both and works on a code point, not on escaped text.
 */
#include "tool/shown_text.h"

#include "text/utf8.h"

namespace {

// The letter of a control character's C escape, or 0 when it has none.
char escapeLetter(uint32_t codePoint) {
  switch (codePoint) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

// Goes through unsigned char because a plain char may be negative, which would spoil the digits.
// There are always three, so a digit that follows in the text is not taken into the escape: 0x9b
// is 155, or 2*64 + 3*8 + 3, and gives \233.
void appendOctal(std::string& out, char byte) {
  auto value = static_cast<unsigned char>(byte);
  out += '\\';
  out += static_cast<char>('0' + (value >> 6));
  out += static_cast<char>('0' + ((value >> 3) & 7U));
  out += static_cast<char>('0' + (value & 7U));
}

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

}  // namespace

bool isControlCharacter(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0);
}

bool isBidiControl(uint32_t codePoint) {
  return codePoint == 0x061c || codePoint == 0x200e || codePoint == 0x200f ||
         (codePoint >= 0x202a && codePoint <= 0x202e) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069);
}

std::string shownText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    utf8::Decoded character = utf8::decode(bytes);
    // A length of 0 marks bytes that are not UTF-8. Taking one byte keeps the loop moving and lets
    // decoding resume at the very next byte.
    std::size_t length = character.length == 0 ? 1 : character.length;
    std::string_view taken = bytes.substr(0, length);
    bytes.remove_prefix(length);
    if (character.length == 0) {
      appendOctal(out, taken.front());
    } else if (character.codePoint == '\\') {
      out += "\\\\";
    } else if (char letter = escapeLetter(character.codePoint); letter != 0) {
      // The letters come before the control test below, which matches these characters too and
      // would write a tab as \011.
      out += '\\';
      out += letter;
    } else if (isControlCharacter(character.codePoint) || isBidiControl(character.codePoint)) {
      // Escapes the UTF-8 bytes, not the code point: U+202E is e2 80 ae and gives \342\200\256.
      for (char byte : taken) {
        appendOctal(out, byte);
      }
    } else {
      out.append(taken);
    }
  }
  return out;
}

std::size_t shownUnitLength(std::string_view shown) {
  if (shown.empty()) {
    return 0;
  }
  if (shown.front() == '\\' && shown.size() >= 2) {
    constexpr std::size_t kOctalEscape = 4;
    // No letter escape has an octal digit second, so that byte settles the length: "\t" gives 2
    // and "\033" gives 4. A lone backslash at the end never gets here and counts as one byte.
    return isOctalDigit(shown[1]) && shown.size() >= kOctalEscape ? kOctalEscape : 2;
  }
  std::size_t length = utf8::decode(shown).length;
  return length == 0 ? 1 : length;
}

// Whatever lies outside these ranges counts one, controls and combining marks included. The
// full-width space U+3000 counts two, the half-width U+FF61 just past a range one.
std::size_t characterColumns(uint32_t c) {
  bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
              (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
              (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
              (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
              (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
              (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}
