/*
 * Carries text and errors across the border to the Windows API: names become UTF-16, UTF-16
 * becomes text in a chosen code page, and Windows error codes become errno values. The conversions
 * report failure as an empty string.
 */
#include "storage/windows_support.h"

#include <windows.h>

#include <cerrno>

std::wstring wideFileName(std::string_view name) {
  if (name.empty() || name.size() > 32767) {
    return {};
  }
  auto size = static_cast<int>(name.size());
  // Without a buffer the call only measures. The size is passed explicitly, so no terminator is
  // counted or written, and bytes invalid in the code page give 0.
  int length =
      ::MultiByteToWideChar(kFileNameCodePage, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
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
  // A failed measurement makes the string empty, and with a length of 0 the second call writes
  // nothing.
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

int errnoFromWindows(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    // Any code without a case of its own, even 0, becomes EIO, so the result is never 0.
    default:
      return EIO;
  }
}
