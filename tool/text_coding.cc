#include "tool/text_coding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "text/big5_converter.h"
#include "text/utf8.h"
#include "tool/shown_text.h"

namespace {

bool isAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

std::string hex(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The Big5 form of one character, as the converter gives it.
struct Big5Form {
  static constexpr uint8_t kNotAsked = 0;
  static constexpr uint8_t kNone = 0xff;  // Big5 lacks the character
  uint8_t length = kNotAsked;
  std::array<char, 2> bytes{};
};

}  // namespace

struct TextCoder::Converters {
  // Appends the Big5 form of one character past ASCII; false when it has
  // none.
  bool appendBig5(std::string_view character, uint32_t codePoint, std::string& big5);

  // Null when the system's iconv cannot convert Big5: then nothing converts.
  std::unique_ptr<Big5Converter> converter = Big5Converter::open();
  // By code point, the forms of the characters below U+10000 met so far
  // (every character that Big5 has is among them); made at the first one.
  std::vector<Big5Form> forms;
  std::string back;  // the way back of big5ToUtf8, kept for its room
};

bool TextCoder::Converters::appendBig5(std::string_view character, uint32_t codePoint,
                                       std::string& big5) {
  constexpr uint32_t kFormsKept = 0x10000;
  if (codePoint >= kFormsKept) {
    return converter->toBig5(character, big5) == std::string_view::npos;
  }
  if (forms.empty()) {
    forms.resize(kFormsKept);
  }
  Big5Form& form = forms[codePoint];
  if (form.length == Big5Form::kNotAsked) {
    std::string bytes;
    if (converter->toBig5(character, bytes) != std::string_view::npos) {
      form.length = Big5Form::kNone;
    } else if (bytes.size() > form.bytes.size()) {
      big5 += bytes;  // longer than Big5 has them: not kept
      return true;
    } else {
      form.length = static_cast<uint8_t>(bytes.size());
      std::copy(bytes.begin(), bytes.end(), form.bytes.begin());
    }
  }
  if (form.length == Big5Form::kNone) {
    return false;
  }
  big5.append(form.bytes.data(), form.length);
  return true;
}

TextCoder::TextCoder() : converters_(std::make_unique<Converters>()) {}

TextCoder::~TextCoder() = default;

// A byte that is not Big5 becomes U+FFFD, which never converts back to it,
// so the way back finds it. ASCII, as most IDs are, is the same in both.
bool TextCoder::big5ToUtf8(std::string_view big5, std::string& utf8) {
  Big5Converter* converter = converters_->converter.get();
  if (converter == nullptr) {
    return false;
  }
  if (std::all_of(big5.begin(), big5.end(), isAscii)) {
    utf8.assign(big5);
    return true;
  }
  utf8.clear();
  converter->toUtf8(big5, utf8, true);
  std::string& back = converters_->back;
  return utf8ToBig5(utf8, back) && back == big5;
}

// ASCII is the same in both; any other character takes its remembered form.
bool TextCoder::utf8ToBig5(std::string_view utf8, std::string& big5) {
  big5.clear();
  if (converters_->converter == nullptr) {
    return false;
  }
  while (!utf8.empty()) {
    auto asciiEnd = std::find_if_not(utf8.begin(), utf8.end(), isAscii);
    big5.append(utf8.begin(), asciiEnd);
    utf8.remove_prefix(static_cast<std::size_t>(asciiEnd - utf8.begin()));
    if (utf8.empty()) {
      break;
    }
    utf8::Decoded character = utf8::decode(utf8);
    if (character.length == 0 ||
        !converters_->appendBig5(utf8.substr(0, character.length), character.codePoint, big5)) {
      return false;
    }
    utf8.remove_prefix(character.length);
  }
  return true;
}

std::string TextCoder::firstCharacterWithoutBig5(std::string_view utf8) {
  std::string ignored;
  while (!utf8.empty()) {
    utf8::Decoded character = utf8::decode(utf8);
    if (character.length == 0) {
      return hex("byte 0x%02X", static_cast<unsigned char>(utf8[0]));
    }
    if (!utf8ToBig5(utf8.substr(0, character.length), ignored)) {
      return hex("U+%04X", character.codePoint);
    }
    utf8.remove_prefix(character.length);
  }
  return "";
}

// Without the system's converter the bytes stay as they are: what is not
// UTF-8 among them is then shown for what it is by whoever shows it.
std::string TextCoder::big5Text(std::string_view big5) {
  Big5Converter* converter = converters_->converter.get();
  if (converter == nullptr) {
    return std::string(big5);
  }
  std::string converted;
  converter->toUtf8(big5, converted, true);
  return converted;
}

std::string TextCoder::big5ForDisplay(std::string_view big5) {
  return utf8ForDisplay(big5Text(big5));
}

bool big5ToUtf8(std::string_view big5, std::string& utf8) {
  return TextCoder().big5ToUtf8(big5, utf8);
}

bool utf8ToBig5(std::string_view utf8, std::string& big5) {
  return TextCoder().utf8ToBig5(utf8, big5);
}

bool isValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t length = utf8::decode(bytes).length;
    if (length == 0) {
      return false;
    }
    bytes.remove_prefix(length);
  }
  return true;
}

std::string firstCharacterWithoutBig5(std::string_view utf8) {
  return TextCoder().firstCharacterWithoutBig5(utf8);
}

std::string big5Text(std::string_view big5) { return TextCoder().big5Text(big5); }

std::string big5ForDisplay(std::string_view big5) { return TextCoder().big5ForDisplay(big5); }

std::string utf8ForDisplay(std::string_view utf8) {
  std::string shown;
  while (!utf8.empty()) {
    utf8::Decoded character = utf8::decode(utf8);
    if (character.length == 0 || isControlCharacter(character.codePoint)) {
      shown += utf8::kReplacement;
    } else {
      shown.append(utf8.substr(0, character.length));
    }
    utf8.remove_prefix(character.length == 0 ? 1 : character.length);
  }
  return shown;
}
