/*
 * Runs a child program with its standard handles on pipes and turns its end into a waitpid-style
 * status. The pipes come first, their child ends go to the start call, and the parent then closes
 * its own copies of those ends: while it holds the output's write end, reading to the end cannot
 * finish. The child in turn sees the end of its input only once the parent's write end is closed.
 * A failure to make the pipes or start the process aborts the test, while a failed write is
 * returned to the caller.
 */
#include "tests/support/windows_process.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) {
    return {};
  }
  // The first call only measures. As the size is passed explicitly, no terminating zero is
  // counted: the three UTF-8 bytes of 林 give a length of 1.
  int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                        length);
  return text;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
  return bytes;
}

namespace {

// The test support cannot go on: says which call failed, and why, so that a
// run that ends here is not silent, and stops.
[[noreturn]] void giveUp(const char* call) {
  std::fprintf(stderr, "test support: %s failed: Windows error %lu\n", call, ::GetLastError());
  std::fflush(stderr);
  std::abort();
}

// Nulls the caller's handle, so closing the child ends early and again in the destructor does no
// harm.
void closeHandle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
  }
  handle = nullptr;
}

// One argument quoted as CommandLineToArgvW and the C library read it.
std::wstring quoted(const std::wstring& argument) {
  // An empty argument must be quoted too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there each is doubled and one more escapes the
    // quote, so \" becomes \\\". Before other characters they stay as they are.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

}  // namespace

ChildPipes ChildPipes::make() {
  ChildPipes pipes;
  // Makes all four ends inheritable; the parent's two are then taken back, or the child would hold
  // a write end of its own input and never see it close.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (::CreatePipe(&pipes.childInput, &pipes.toChild, &inherit, 0) == 0 ||
      ::CreatePipe(&pipes.fromChild, &pipes.childOutput, &inherit, 0) == 0) {
    giveUp("CreatePipe");
  }
  ::SetHandleInformation(pipes.toChild, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(pipes.fromChild, HANDLE_FLAG_INHERIT, 0);
  return pipes;
}

ChildPipes::ChildPipes(ChildPipes&& other) noexcept
    : childInput(std::exchange(other.childInput, nullptr)),
      toChild(std::exchange(other.toChild, nullptr)),
      fromChild(std::exchange(other.fromChild, nullptr)),
      childOutput(std::exchange(other.childOutput, nullptr)) {}

ChildPipes::~ChildPipes() {
  closeChildEnds();
  closeHandle(toChild);
  closeHandle(fromChild);
}

void ChildPipes::closeChildEnds() {
  closeHandle(childInput);
  closeHandle(childOutput);
}

ChildProcess ChildProcess::start(const std::vector<std::string>& command, const std::string& folder,
                                 HANDLE input, HANDLE output, HANDLE error) {
  std::wstring line;
  for (const std::string& argument : command) {
    line += (line.empty() ? L"" : L" ") + quoted(wide(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION info{};
  std::wstring where = wide(folder);
  // CreateProcessW may write into the command line, hence the mutable buffer. Inheritance must be
  // on for the standard handles to reach the child.
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, where.c_str(),
                       &startup, &info) == 0) {
    giveUp("CreateProcessW");
  }
  ::CloseHandle(info.hThread);
  return ChildProcess(info.hProcess);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)), killed_(other.killed_) {}

ChildProcess::~ChildProcess() { closeHandle(process_); }

bool ChildProcess::wait(std::chrono::milliseconds deadline) {
  return ::WaitForSingleObject(process_, static_cast<DWORD>(deadline.count())) == WAIT_OBJECT_0;
}

// TerminateProcess returns before the process is gone, so this waits for the end. Afterwards the
// status is 9, not one made from the exit code 137.
void ChildProcess::kill() {
  killed_ = true;
  ::TerminateProcess(process_, 137);
  ::WaitForSingleObject(process_, INFINITE);
}

int ChildProcess::waitStatus() const {
  DWORD code = 0;
  if (killed_ || ::GetExitCodeProcess(process_, &code) == 0 || code == STILL_ACTIVE) {
    return 9;
  }
  // Only the low byte survives, as on POSIX: exit code 3 gives 768, and 256 gives 0.
  return static_cast<int>((code & 0xff) << 8);
}

// The caller now owns the handle and must close it; the destructor finds null.
HANDLE ChildProcess::release() { return std::exchange(process_, nullptr); }

bool writeAllTo(HANDLE pipe, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    if (::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) == 0) {
      return false;
    }
    // A write may take fewer bytes than offered, so the rest goes round again.
    bytes.remove_prefix(wrote);
  }
  return true;
}

std::string readAllFrom(HANDLE pipe) {
  std::string all;
  char buffer[4096];
  DWORD got = 0;
  // ReadFile fails once the last write end is closed and the pipe is empty, which ends the loop;
  // another error ends it the same way, with what was read so far.
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    all.append(buffer, got);
  }
  return all;
}
