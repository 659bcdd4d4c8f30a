#include "tests/support/big5.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

std::string convert(const char* to, const char* from, std::string_view text) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv has no CP950";
    return {};
  }
  std::string in(text);
  std::string out(in.size() * 2 + 1, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    ADD_FAILURE() << "no " << to << " form for: " << text;
  }
  iconv_close(converter);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::string big5(std::string_view utf8) { return convert("CP950", "UTF-8", utf8); }

std::string utf8From(std::string_view big5Bytes) { return convert("UTF-8", "CP950", big5Bytes); }

std::string utf8Lines(std::string_view bytes) {
  std::string wire;
  for (char byte : bytes) {
    if (byte == '\n') {
      wire.push_back('\r');
    }
    wire.push_back(byte);
  }
  return wire;
}

std::string big5Lines(std::string_view utf8) { return utf8Lines(big5(utf8)); }
