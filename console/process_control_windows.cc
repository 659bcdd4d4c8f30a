#include "console/process_control.h"

#include <windows.h>

#include <cstdlib>

// Windows has no signals for a closed pipe or a file-size limit: such a
// write fails with an error, which the programs report.
void ignoreSignalsThatEndWrites() {}

void ignoreFileSizeSignal() {}

void endProcessWithMessage(std::string_view message, int status) {
  DWORD wrote = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), message.data(), static_cast<DWORD>(message.size()),
              &wrote, nullptr);
  std::_Exit(status);
}
