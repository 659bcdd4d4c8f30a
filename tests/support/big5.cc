#include "tests/support/big5.h"

#include <gtest/gtest.h>
#include <iconv.h>

std::string big5(std::string_view utf8) {
  iconv_t converter = iconv_open("CP950", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv has no CP950";
    return {};
  }
  std::string in(utf8);
  std::string out(in.size() * 2 + 1, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    ADD_FAILURE() << "no Big5 form for: " << utf8;
  }
  iconv_close(converter);
  out.resize(out.size() - outLeft);
  return out;
}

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
