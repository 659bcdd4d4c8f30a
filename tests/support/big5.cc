/*
 * Converts test text between UTF-8 and CP950 and gives it the line ends of a console. Both
 * directions go through convert, which has one body on the Windows API and one on iconv behind the
 * same signature. A conversion that fails adds a test failure yet still returns a string, so the
 * calling test runs on with what it got.
 */
#include "tests/support/big5.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

namespace {

// Windows' own code page 950, through UTF-16.
std::string convert(const char* to, const char* from, std::string_view text) {
  auto codePage = [](const char* name) -> UINT {
    return std::string_view(name) == "CP950" ? 950 : CP_UTF8;
  };
  // The API calls reject a length of zero, so empty text would otherwise be reported as a failed
  // conversion.
  if (text.empty()) {
    return {};
  }
  auto size = static_cast<int>(text.size());
  // One unit per input byte is enough: a three-byte UTF-8 character or a two-byte Big5 one takes
  // one unit, a four-byte UTF-8 character two.
  std::wstring wide(text.size(), L'\0');
  int units = MultiByteToWideChar(codePage(from), MB_ERR_INVALID_CHARS, text.data(), size,
                                  wide.data(), size);
  std::string out(text.size() * 2 + 1, '\0');
  BOOL lost = FALSE;
  // WideCharToMultiByte takes no lost-character flag for CP_UTF8, so the flag is passed only
  // towards CP950, where an unmappable character would otherwise silently become a default one.
  int length = units <= 0 ? 0
                          : WideCharToMultiByte(codePage(to), 0, wide.data(), units, out.data(),
                                                static_cast<int>(out.size()), nullptr,
                                                codePage(to) == CP_UTF8 ? nullptr : &lost);
  if (units <= 0 || length <= 0 || lost) {
    ADD_FAILURE() << "no " << to << " form for: " << text;
  }
  out.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return out;
}

}  // namespace
#else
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
  // iconv lowers outLeft by what it wrote, so the difference is the converted length; after a
  // failure this keeps the part before the bad character.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace
#endif

std::string big5(std::string_view utf8) { return convert("CP950", "UTF-8", utf8); }

std::string utf8From(std::string_view big5Bytes) { return convert("UTF-8", "CP950", big5Bytes); }

std::string utf8Lines(std::string_view bytes) {
  std::string wire;
  for (char byte : bytes) {
    // Working on single bytes is sound for Big5 too, since a trail byte is never 0x0A. "1\n2"
    // becomes "1\r\n2".
    if (byte == '\n') {
      wire.push_back('\r');
    }
    wire.push_back(byte);
  }
  return wire;
}

std::string big5Lines(std::string_view utf8) { return utf8Lines(big5(utf8)); }
