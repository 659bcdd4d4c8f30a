#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>

#include "console/byte_transport.h"
#include "platform/windows_errors.h"
#include "tool/console_text.h"

namespace {

// The console behind the descriptor, or null when it is a pipe, a file or
// no handle at all.
HANDLE consoleOf(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an integer
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || ::GetConsoleMode(handle, &mode) == 0) {
    return nullptr;
  }
  return handle;
}

// `bytes` in UTF-16; empty when they are not UTF-8 throughout.
std::wstring wideText(std::string_view bytes) {
  auto size = static_cast<int>(bytes.size());
  int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  return wide;
}

// Writes all of the characters to the console, as many calls as it takes.
bool writeCharacters(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    DWORD wrote = 0;
    if (::WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) ==
        0) {
      errno = errnoFromWindows(::GetLastError());
      return false;
    }
    if (wrote == 0) {
      errno = EIO;
      return false;
    }
    text.remove_prefix(wrote);
  }
  return true;
}

// Whether `text` is UTF-8 throughout.
bool isUtf8(std::string_view text) {
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

}  // namespace

bool writeText(int fd, std::string_view bytes) {
  HANDLE console = consoleOf(fd);
  if (console == nullptr || bytes.empty() || bytes.size() > INT_MAX || !isUtf8(bytes)) {
    return ByteTransport::output(fd).write(bytes) == bytes.size();
  }
  // Each piece ends where a character starts, so that it converts whole.
  while (!bytes.empty()) {
    std::size_t length = consolePieceLength(bytes, kConsolePiece);
    if (!writeCharacters(console, wideText(bytes.substr(0, length)))) {
      return false;
    }
    bytes.remove_prefix(length);
  }
  return true;
}

bool isTerminal(int fd) { return consoleOf(fd) != nullptr; }
