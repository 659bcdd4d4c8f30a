#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>

#include "console/byte_transport.h"
#include "platform/windows_errors.h"
#include "tool/typed_input.h"

namespace {

// Set by the console's control handler, which runs on a thread of its own.
std::atomic<bool> interruptCame{false};  // NOLINT: the process's one console

// Ctrl+C and Ctrl+Break are taken for a read to report; the window
// closing, logoff and shutdown go on to the default handler.
BOOL WINAPI onControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    interruptCame = true;
    return TRUE;
  }
  return FALSE;
}

// The console behind the descriptor, or null for a pipe or a file.
HANDLE consoleOf(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an integer
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_CHAR ||
      ::GetConsoleMode(handle, &mode) == 0) {
    return nullptr;
  }
  return handle;
}

constexpr wchar_t kControlZ = 0x1A;

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

struct TypedInput::System {
  HANDLE console = nullptr;
  bool handlerSet = false;
  bool atLineStart = true;
  wchar_t heldHalf = 0;  // a surrogate pair's first half, read without its second
};

TypedInput::TypedInput(int fd) : fd_(fd), system_(std::make_unique<System>()) {
  system_->console = consoleOf(fd);
  typed_ = system_->console != nullptr;
  interruptCame = false;
  system_->handlerSet = ::SetConsoleCtrlHandler(onControl, TRUE) != 0;
}

TypedInput::~TypedInput() {
  if (system_->handlerSet) {
    ::SetConsoleCtrlHandler(onControl, FALSE);
  }
}

TypedRead TypedInput::read(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (interruptCame.exchange(false)) {
    return TypedRead::kInterrupted;
  }
  System& system = *system_;
  if (system.console == nullptr) {
    ByteTransport input = ByteTransport::input(fd_);
    got = input.read(buffer, size);
    if (got > 0) {
      return TypedRead::kBytes;
    }
    errno = input.readError();
    return errno != 0 ? TypedRead::kFailed : TypedRead::kEnded;
  }
  // Each UTF-16 unit is at most 3 bytes of UTF-8 (a pair of them 4).
  wchar_t wide[1024];
  DWORD room = static_cast<DWORD>(std::min<std::size_t>(size / 3, std::size(wide)));
  DWORD start = 0;
  if (system.heldHalf != 0) {
    wide[start++] = system.heldHalf;
    system.heldHalf = 0;
  }
  DWORD count = 0;
  BOOL read = ::ReadConsoleW(system.console, wide + start, room - start, &count, nullptr);
  DWORD error = ::GetLastError();
  // Ctrl+C ends the read with nothing, and the handler's thread may not
  // have run yet.
  if (interruptCame.exchange(false) || (count == 0 && error == ERROR_OPERATION_ABORTED)) {
    return TypedRead::kInterrupted;
  }
  if (read == 0) {
    errno = errnoFromWindows(error);
    return TypedRead::kFailed;
  }
  count += start;
  if (count == 0 || (system.atLineStart && wide[0] == kControlZ)) {
    return TypedRead::kEnded;
  }
  if (isHighSurrogate(wide[count - 1])) {
    system.heldHalf = wide[--count];
    if (count == 0) {
      return TypedRead::kBytes;
    }
  }
  system.atLineStart = wide[count - 1] == L'\n';
  int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(count), buffer,
                                     static_cast<int>(size), nullptr, nullptr);
  if (length <= 0) {
    errno = errnoFromWindows(::GetLastError());
    return TypedRead::kFailed;
  }
  got = static_cast<std::size_t>(length);
  return TypedRead::kBytes;
}
