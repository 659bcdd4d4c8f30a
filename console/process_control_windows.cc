#include "console/process_control.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

// Windows has no signals for a closed pipe or a file-size limit: such a
// write fails with an error, which the programs handle (endIfReaderGone).
void ignoreSignalsThatEndWrites() {}

void ignoreFileSizeSignal() {}

// A write to a pipe whose reader has gone fails with ERROR_NO_DATA (or
// ERROR_BROKEN_PIPE), EPIPE for the program: the end that SIGPIPE would
// give, with the status a POSIX shell reports for it (128 + 13).
void endIfReaderGone(int error) {
  constexpr int kEndedByBrokenPipe = 141;
  if (error == EPIPE) {
    std::_Exit(kEndedByBrokenPipe);
  }
}

void endProcessWithMessage(std::string_view message, int status) {
  DWORD wrote = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()),
              &wrote, nullptr);
  std::_Exit(status);
}
