#include "tool/text_coding.h"

#include <cstdint>
#include <cstdio>

#include "console/big5_converter.h"

namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// The code point of one valid UTF-8 character of `length` bytes.
uint32_t codePointOf(std::string_view character, std::size_t length) {
  static constexpr unsigned kLeadBits[] = {0, 0x7FU, 0x1FU, 0x0FU, 0x07U};
  uint32_t codePoint = static_cast<unsigned char>(character[0]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(character[i]) & 0x3FU);
  }
  return codePoint;
}

bool isControl(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

std::string hex(const char* format, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Null when the system's iconv cannot convert Big5: then nothing converts.
struct TextCoder::Converters {
  std::unique_ptr<Big5Converter> converter = Big5Converter::open();
};

TextCoder::TextCoder() : converters_(std::make_unique<Converters>()) {}

TextCoder::~TextCoder() = default;

// A byte that is not Big5 becomes U+FFFD, which never converts back to it,
// so the way back finds it.
bool TextCoder::big5ToUtf8(std::string_view big5, std::string& utf8) {
  Big5Converter* converter = converters_->converter.get();
  if (converter == nullptr) {
    return false;
  }
  utf8.clear();
  converter->toUtf8(big5, utf8, true);
  std::string back;
  return converter->toBig5(utf8, back) == std::string_view::npos && back == big5;
}

bool TextCoder::utf8ToBig5(std::string_view utf8, std::string& big5) {
  Big5Converter* converter = converters_->converter.get();
  big5.clear();
  return converter != nullptr && isValidUtf8(utf8) &&
         converter->toBig5(utf8, big5) == std::string_view::npos;
}

std::string TextCoder::firstCharacterWithoutBig5(std::string_view utf8) {
  std::string ignored;
  while (!utf8.empty()) {
    std::size_t length = Big5Converter::utf8CharLength(utf8);
    if (length == 0) {
      return hex("byte 0x%02X", static_cast<unsigned char>(utf8[0]));
    }
    if (!utf8ToBig5(utf8.substr(0, length), ignored)) {
      return hex("U+%04X", codePointOf(utf8, length));
    }
    utf8.remove_prefix(length);
  }
  return "";
}

std::string TextCoder::big5ForDisplay(std::string_view big5) {
  Big5Converter* converter = converters_->converter.get();
  if (converter == nullptr) {
    return utf8ForDisplay(big5);
  }
  std::string converted;
  converter->toUtf8(big5, converted, true);
  return utf8ForDisplay(converted);
}

bool big5ToUtf8(std::string_view big5, std::string& utf8) {
  return TextCoder().big5ToUtf8(big5, utf8);
}

bool utf8ToBig5(std::string_view utf8, std::string& big5) {
  return TextCoder().utf8ToBig5(utf8, big5);
}

bool isValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t length = Big5Converter::utf8CharLength(bytes);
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

std::string big5ForDisplay(std::string_view big5) { return TextCoder().big5ForDisplay(big5); }

std::string utf8ForDisplay(std::string_view utf8) {
  std::string shown;
  while (!utf8.empty()) {
    std::size_t length = Big5Converter::utf8CharLength(utf8);
    if (length == 0 || isControl(codePointOf(utf8, length))) {
      shown += kReplacement;
      length = length == 0 ? 1 : length;
    } else {
      shown.append(utf8.substr(0, length));
    }
    utf8.remove_prefix(length);
  }
  return shown;
}
