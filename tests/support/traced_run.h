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
  // Where strace writes its trace, descriptors shown with their paths (-y);
  // empty: nowhere.
  std::string traceFile;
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

// The operations a fault is aimed at, named by their part in a load or a
// save rather than by how many calls of their kind come before them, so
// that a call added elsewhere does not move a fault onto another step.
// "The file" is one in the run's folder; "the new file" is the unnamed (or
// hidden) file a save writes before it takes the file's name.
enum class CallRole {
  kDatabaseRead,       // each read of the file, in order
  kNewFileOpen,        // the open that makes the unnamed new file
  kNewFileOwner,       // giving the new file its owner
  kNewFileMode,        // giving the new file its mode
  kNewFileSync,        // the new file's sync
  kNewFileLink,        // giving the new file its hidden name
  kReplacingRename,    // the rename over the file's name
  kInPlaceReserve,     // in place: reserving the room (fallocate)
  kInPlaceMarkWrite,   // in place: writing FF FF FF FF over the count
  kInPlaceMarkSync,    // in place: the sync after the mark
  kInPlaceBodyWrite,   // in place: writing the records, from offset 4
  kInPlaceBodySync,    // in place: the sync after the records
  kInPlaceTruncate,    // in place: cutting the old tail
  kInPlaceCountWrite,  // in place: writing the count over the mark
  kInPlaceFileSync,    // in place: the last sync of the file
  kInPlaceTextWrite,   // in place: writing a whole text (not a database) at once
  kLookAfterLoad,      // each stat call after the file's first read
};

// The strace fault expressions ("inject=<call>:<action>:when=<n>") that
// reach each call of `role` when the program runs with `input` in
// `folder` under `options` (whose faults are ignored); none when it makes
// no such call. Found by running the program once so, traced: the run
// changes the folder as the program would, so set it up again before the
// faulted run.
std::vector<std::string> faultsAt(CallRole role, std::string_view action, std::string_view input,
                                  const std::string& folder, const TracedRunOptions& options);
