#pragma once

#include <string_view>

// What a program sets up about its own process: which signals may end it
// while it writes, and an immediate end for when nothing more can be done.

// A write to a pipe whose reader has gone, or past the file-size limit
// (ulimit -f), fails and is reported rather than ending the program
// part-way: for the console programs, whose console and save handle
// refused writes themselves.
void ignoreSignalsThatEndWrites();

// A write past the file-size limit fails and is reported; a pipe whose
// reader has gone still ends the program, as it ends any filter.
void ignoreFileSizeSignal();

// After a write that failed with `error` (an errno value): when the reader
// of the pipe has gone (EPIPE), ends the program at once and says nothing,
// as SIGPIPE ends a filter on POSIX, with the status a shell gives such a
// program (141). For gradebook-tool, whose output is a filter's. On POSIX
// the signal has done so already, unless whoever started the program
// ignores it: the failure is then reported as any other.
void endIfReaderGone(int error);

// Writes `message` to standard error in one write, allocating nothing, and
// ends the process with `status` at once: no destructor runs and no buffer
// is flushed. For a failure after which the program can do nothing more,
// such as running out of memory.
[[noreturn]] void endProcessWithMessage(std::string_view message, int status);
