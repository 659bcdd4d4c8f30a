#include <io.h>
#include <windows.h>

#include "console/terminal_mode.h"

namespace {

// The console's code pages before the program changed them, kept where the
// console's control handler can reach them.
struct SavedCodePages {
  bool changed = false;
  UINT input = 0;
  UINT output = 0;
};
SavedCodePages saved;  // NOLINT: the process's one console

void restore() {
  if (saved.changed) {
    ::SetConsoleCP(saved.input);
    ::SetConsoleOutputCP(saved.output);
  }
}

// Ctrl+C, Ctrl+Break, the window closing, logoff, shutdown: the console
// gets its code pages back, and the default handler ends the program.
BOOL WINAPI onControl(DWORD /*event*/) {
  restore();
  return FALSE;
}

bool isConsole(int fd) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an integer
  auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void useCodePage(UINT codePage, int inputFd, int outputFd) {
  if (!isConsole(inputFd) && !isConsole(outputFd)) {
    return;
  }
  UINT input = ::GetConsoleCP();
  UINT output = ::GetConsoleOutputCP();
  if (input == codePage && output == codePage) {
    return;
  }
  saved = {true, input, output};
  ::SetConsoleCtrlHandler(onControl, TRUE);
  ::SetConsoleCP(codePage);
  ::SetConsoleOutputCP(codePage);
}

void putBack() {
  restore();
  if (saved.changed) {
    ::SetConsoleCtrlHandler(onControl, FALSE);
  }
  saved.changed = false;
}

}  // namespace

Utf8TerminalMode::Utf8TerminalMode(int fd) { useCodePage(CP_UTF8, fd, 1); }

Utf8TerminalMode::~Utf8TerminalMode() { putBack(); }

Big5TerminalMode::Big5TerminalMode(int inputFd, int outputFd) {
  useCodePage(950, inputFd, outputFd);
}

Big5TerminalMode::~Big5TerminalMode() { putBack(); }
