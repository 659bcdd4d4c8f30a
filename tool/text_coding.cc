#include "tool/text_coding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

constexpr const char* kBig5 = "CP950";
constexpr const char* kUtf8 = "UTF-8";
constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// One iconv conversion descriptor, closed when the object goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(::iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) {
      ::iconv_close(handle_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // (iconv_t)-1 is how iconv_open reports a failure.
  bool ok() const {
    return handle_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  }

  // Converts the bytes from `*consumed` on, appending to `out`, until the
  // end or the first sequence that cannot be converted; `*consumed` then
  // points at that sequence. True when everything was converted.
  bool convert(std::string_view in, std::size_t& consumed, std::string& out) {
    // iconv takes a non-const input pointer but never writes through it.
    char* inPointer = const_cast<char*>(in.data()) + consumed;
    std::size_t inLeft = in.size() - consumed;
    while (inLeft > 0) {
      char buffer[256];
      char* outPointer = buffer;
      std::size_t outLeft = sizeof buffer;
      std::size_t result = ::iconv(handle_, &inPointer, &inLeft, &outPointer, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPointer - buffer));
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
        consumed = in.size() - inLeft;
        ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return false;
      }
    }
    consumed = in.size();
    return true;
  }

 private:
  iconv_t handle_;
};

bool convertWhole(Converter& converter, std::string_view in, std::string& out) {
  if (!converter.ok()) {
    return false;
  }
  out.clear();
  std::size_t consumed = 0;
  return converter.convert(in, consumed, out);
}

// A conversion there and back that gives back exactly `in`.
bool convertBothWays(Converter& there, Converter& back, std::string_view in, std::string& out) {
  std::string returned;
  return convertWhole(there, in, out) && convertWhole(back, out, returned) && returned == in;
}

// The length of the UTF-8 sequence at the front of `bytes` and its code
// point, or 0 when it is not a valid sequence.
std::size_t utf8Sequence(std::string_view bytes, uint32_t& codePoint) {
  auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  std::size_t length = 0;
  uint32_t lowest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
    codePoint = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
    codePoint = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
    codePoint = lead & 0x07U;
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) {
      return 0;
    }
    codePoint = (codePoint << 6) | (byte(i) & 0x3FU);
  }
  if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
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

// One converter each way, open for the coder's whole life.
struct TextCoder::Converters {
  Converter toUtf8{kUtf8, kBig5};
  Converter toBig5{kBig5, kUtf8};
};

TextCoder::TextCoder() : converters_(std::make_unique<Converters>()) {}

TextCoder::~TextCoder() = default;

bool TextCoder::big5ToUtf8(std::string_view big5, std::string& utf8) {
  return convertBothWays(converters_->toUtf8, converters_->toBig5, big5, utf8);
}

bool TextCoder::utf8ToBig5(std::string_view utf8, std::string& big5) {
  return isValidUtf8(utf8) && convertBothWays(converters_->toBig5, converters_->toUtf8, utf8, big5);
}

std::string TextCoder::firstCharacterWithoutBig5(std::string_view utf8) {
  std::string ignored;
  while (!utf8.empty()) {
    uint32_t codePoint = 0;
    std::size_t length = utf8Sequence(utf8, codePoint);
    if (length == 0) {
      return hex("byte 0x%02X", static_cast<unsigned char>(utf8[0]));
    }
    if (!utf8ToBig5(utf8.substr(0, length), ignored)) {
      return hex("U+%04X", codePoint);
    }
    utf8.remove_prefix(length);
  }
  return "";
}

std::string TextCoder::big5ForDisplay(std::string_view big5) {
  std::string converted;
  Converter& converter = converters_->toUtf8;
  std::size_t consumed = 0;
  while (converter.ok() && !converter.convert(big5, consumed, converted)) {
    converted += kReplacement;
    ++consumed;  // skip one byte and go on after it
  }
  if (!converter.ok()) {
    converted.assign(big5);
  }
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
    uint32_t codePoint = 0;
    std::size_t length = utf8Sequence(bytes, codePoint);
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
    uint32_t codePoint = 0;
    std::size_t length = utf8Sequence(utf8, codePoint);
    if (length == 0 || isControl(codePoint)) {
      shown += kReplacement;
      length = length == 0 ? 1 : length;
    } else {
      shown.append(utf8.substr(0, length));
    }
    utf8.remove_prefix(length);
  }
  return shown;
}
