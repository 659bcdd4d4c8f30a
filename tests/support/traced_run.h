#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Runs a built program (gradebook unless told otherwise) under strace, which
// injects faults into chosen syscalls (an error, a delay, or a signal such
// as SIGKILL), for tests of what a failing disk or a crash at a given step
// leaves behind.

struct TracedRunOptions {
  // strace's -e options, such as "inject=fsync:signal=KILL".
  std::vector<std::string> faults;
  // strace's -P: when given, faults reach only syscalls on these paths (or
  // on descriptors open on them), whatever else the program's start does.
  std::vector<std::string> paths;
  bool asNobody = false;  // run as uid and gid 65534 when the test runs as root
  mode_t umask = 022;
  long long limitFileSize = -1;  // RLIMIT_FSIZE when non-negative
  // The program and its arguments; empty: gradebook, without arguments.
  std::vector<std::string> command;
};

struct TracedRunResult {
  std::string output;   // everything the program wrote to standard output
  int waitStatus = -1;  // as waitpid gives it for strace, which ends as the program did
  bool timedOut = false;
};

// True when strace can trace a program here.
bool straceWorks();

// Runs the program in `folder` with `input` on its standard input (then
// closed). Nothing when the run could not be started.
std::optional<TracedRunResult> runTraced(std::string_view input, const std::string& folder,
                                         const TracedRunOptions& options);
