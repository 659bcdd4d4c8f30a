// Keeps a Wine console open across Ctrl+C, for the tests that type into it.
// Wine's cmd ends at Ctrl+C, and the console with its last process, so the
// code pages a program leaves behind could not be read after Ctrl+C. The
// keeper swallows the event in a handler of its own (so that the processes
// it starts still get it, unlike SetConsoleCtrlHandler(nullptr, TRUE)) and
// starts cmd again each time cmd ends, at most kRuns times, until "exit 7"
// ends cmd (Wine's Ctrl+C ends it with status 0).

#include <windows.h>

namespace {

constexpr int kRuns = 20;
constexpr DWORD kEnd = 7;

BOOL WINAPI swallow(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// Runs cmd until it ends; false when it cannot start or ends with kEnd.
bool runCommandPrompt() {
  wchar_t command[] = L"cmd.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process) == 0) {
    return false;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return status != kEnd;
}

}  // namespace

int main() {
  ::SetConsoleCtrlHandler(swallow, TRUE);
  for (int run = 0; run < kRuns && runCommandPrompt(); ++run) {
  }
  return 0;
}
