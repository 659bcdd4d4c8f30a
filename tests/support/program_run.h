#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <string_view>

// Runs a built program (gradebook or gradebook-utf8) as a child process on
// pipes, for tests of the whole program. Nothing here can hang a test: every wait has a deadline,
// and the child is killed when the session ends.

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

#ifdef _WIN32
// Windows has no wait statuses: the test support gives a program's end as
// waitpid would, its exit code shifted by 8, or 9 (SIGKILL) when killed.
#define WIFEXITED(status) (((status)&0x7f) == 0)
#define WEXITSTATUS(status) (((status) >> 8) & 0xff)
#endif

enum class Program { kGradebook, kGradebookUtf8 };

// The built program's path.
const char* programPath(Program program);

struct ProgramResult {
  std::string output;
  bool timedOut = false;
  int exitStatus = -1;  // as waitpid gives it
};

// Feeds `input` to the program's standard input (then closes it) and collects
// everything it writes, with `folder` as its working directory.
// `limitFileSize` sets RLIMIT_FSIZE for the child when non-negative.
ProgramResult runProgram(std::string_view input, const std::string& folder,
                         long long limitFileSize = -1,
                         std::chrono::milliseconds deadline = std::chrono::seconds(20),
                         Program program = Program::kGradebook);

// A running program that the test talks to step by step.
class ProgramSession {
 public:
  explicit ProgramSession(const std::string& folder, Program program = Program::kGradebook);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // Reads output until everything received so far ends with `expected`, or
  // the deadline passes; true on a match. Consumed output is kept in all().
  bool waitForOutputEnding(std::string_view expected,
                           std::chrono::milliseconds deadline = std::chrono::seconds(10));
  void send(std::string_view bytes);
  void closeInput();
  // Closes the input and collects the rest; true when the program ended in time.
  bool finish(std::chrono::milliseconds deadline = std::chrono::seconds(10));
  const std::string& all() const { return output_; }

 private:
  bool readSome(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string output_;
};
