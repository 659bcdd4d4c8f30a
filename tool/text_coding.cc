#include "tool/text_coding.h"

#include <cstdint>
#include <cstdio>

#include "console/big5_converter.h"
#include "console/utf8.h"

namespace {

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

std::string big5ForDisplay(std::string_view big5) { return TextCoder().big5ForDisplay(big5); }

std::string utf8ForDisplay(std::string_view utf8) {
  std::string shown;
  while (!utf8.empty()) {
    utf8::Decoded character = utf8::decode(utf8);
    if (character.length == 0 || isControl(character.codePoint)) {
      shown += utf8::kReplacement;
    } else {
      shown.append(utf8.substr(0, character.length));
    }
    utf8.remove_prefix(character.length == 0 ? 1 : character.length);
  }
  return shown;
}
