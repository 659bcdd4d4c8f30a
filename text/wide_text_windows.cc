/*
 * Converts text between UTF-16 and a code page, calling the system twice each way: once without a
 * buffer to measure, then again to fill a string of that size.
 */
#include "text/wide_text.h"

#include <windows.h>

std::wstring wideFileName(std::string_view name) {
  // The upper bound also keeps the size within an int for the calls below.
  if (name.empty() || name.size() > 32767) {
    return {};
  }
  auto size = static_cast<int>(name.size());
  int length =
      ::MultiByteToWideChar(kFileNameCodePage, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  // MB_ERR_INVALID_CHARS makes bytes outside the code page fail with 0 here instead of being
  // replaced.
  if (length <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(kFileNameCodePage, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(),
                        length);
  // A zero byte would end the name early for the system.
  return wide.find(L'\0') == std::wstring::npos ? wide : std::wstring();
}

std::string narrowText(std::wstring_view text, unsigned codePage) {
  if (text.empty()) {
    return {};
  }
  auto size = static_cast<int>(text.size());
  int length = ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  // A failed measurement gives an empty string.
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}
