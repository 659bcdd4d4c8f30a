#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// Child processes on Windows for the test support: started with given
// standard handles in a given folder, waited on with a deadline, killed.

// A pipe each way between the test and a child, the child's ends
// inheritable.
struct ChildPipes {
  HANDLE childInput = nullptr;
  HANDLE toChild = nullptr;
  HANDLE fromChild = nullptr;
  HANDLE childOutput = nullptr;

  static ChildPipes make();
  ~ChildPipes();
  ChildPipes() = default;
  ChildPipes(ChildPipes&& other) noexcept;
  ChildPipes(const ChildPipes&) = delete;
  ChildPipes& operator=(const ChildPipes&) = delete;
  void closeChildEnds();
};

class ChildProcess {
 public:
  // Starts `command` (UTF-8; the program first) with the given standard
  // handles, which must be inheritable; aborts the test when it cannot.
  static ChildProcess start(const std::vector<std::string>& command, const std::string& folder,
                            HANDLE input, HANDLE output, HANDLE error);
  explicit ChildProcess(HANDLE process) : process_(process) {}
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // True when the process ended within `deadline`.
  bool wait(std::chrono::milliseconds deadline);
  void kill();
  // Its end as waitpid would give it: the exit code shifted by 8, or
  // SIGKILL's 9 when it was killed or is still running.
  int waitStatus() const;
  HANDLE release();

 private:
  HANDLE process_;
  bool killed_ = false;
};

// Writes all of `bytes`; false when the reader has gone.
bool writeAllTo(HANDLE pipe, std::string_view bytes);
// Everything until the writer closes the pipe.
std::string readAllFrom(HANDLE pipe);
// UTF-8 to UTF-16 and back.
std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);
