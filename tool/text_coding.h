#pragma once

#include <memory>
#include <string>
#include <string_view>

// Conversions between the database's Big5 (code page 950) and UTF-8, with
// the console's Big5Converter (glibc's iconv underneath). A character
// counts as convertible only when it converts back to the very same bytes,
// so that a text taken through both conversions is never changed.

// The conversions below for many texts in a row (the cells of an import,
// the names of a whole school): the converter, one iconv descriptor each
// way, is opened once and kept, and the Big5 form of each character is
// asked of the system once and remembered. Both directions are stateless,
// so a text converts as its characters do one by one. The free functions
// of the same names open their own for one text.
class TextCoder {
 public:
  TextCoder();
  ~TextCoder();
  TextCoder(const TextCoder&) = delete;
  TextCoder& operator=(const TextCoder&) = delete;

  bool big5ToUtf8(std::string_view big5, std::string& utf8);
  bool utf8ToBig5(std::string_view utf8, std::string& big5);
  std::string firstCharacterWithoutBig5(std::string_view utf8);
  std::string big5Text(std::string_view big5);
  std::string big5ForDisplay(std::string_view big5);

 private:
  struct Converters;
  std::unique_ptr<Converters> converters_;
};

// The UTF-8 form of Big5 bytes. False, with `utf8` of no use, when the
// bytes are not valid Big5 or a character would not come back unchanged.
bool big5ToUtf8(std::string_view big5, std::string& utf8);

// The Big5 form of a UTF-8 text. False, with `big5` of no use, when the
// text is not valid UTF-8 or holds a character that Big5 lacks.
bool utf8ToBig5(std::string_view utf8, std::string& big5);

// True when the bytes are valid UTF-8 throughout: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// The first character of a UTF-8 text that has no Big5 form, as "U+XXXX",
// or "" when there is none; an invalid byte is shown as "byte 0xHH".
std::string firstCharacterWithoutBig5(std::string_view utf8);

// Big5 bytes as UTF-8 text, whatever they hold: a byte that does not start
// a Big5 character becomes U+FFFD; everything else, control characters
// too, is kept, for shownText (shown_text.h) or the page to show.
std::string big5Text(std::string_view big5);

// Big5 bytes as UTF-8 for a page, whatever they hold: big5Text with the
// control characters shown as U+FFFD too, so that a name can never hold
// what a page cannot show.
std::string big5ForDisplay(std::string_view big5);

// The same for text that should be UTF-8 already (a class's name).
std::string utf8ForDisplay(std::string_view utf8);
