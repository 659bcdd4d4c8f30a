// Runs the built programs as child processes on pipes on Windows (and so
// under Wine): the twin of program_run.cc.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include "tests/support/program_run.h"
#include "tests/support/windows_process.h"

#if !defined(GRADEBOOK_BINARY) || !defined(GRADEBOOK_UTF8_BINARY)
#error "GRADEBOOK_BINARY and GRADEBOOK_UTF8_BINARY must name the built programs"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The descriptor keeps ownership: the handle dies with _close, so callers must not close it
// separately.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Bytes waiting in the pipe; -1 once its writer has closed it.
long long waiting(HANDLE pipe) {
  DWORD available = 0;
  if (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) == 0) {
    return -1;
  }
  return available;
}

}  // namespace

const char* programPath(Program program) {
  return program == Program::kGradebook ? GRADEBOOK_BINARY : GRADEBOOK_UTF8_BINARY;
}

ScratchFolder::ScratchFolder() {
  std::random_device random;
  // create_directory gives false without an error when the folder already exists, so another
  // random name is tried; a real error, such as a missing parent folder, aborts.
  for (;;) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("gradebook-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) {
      // Forward slashes, to match the "/" that file() puts before a name.
      path_ = path.generic_string();
      return;
    }
    if (error) {
      std::fprintf(stderr, "test support: cannot make %s: %s\n", path.string().c_str(),
                   error.message().c_str());
      std::abort();
    }
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProgramResult runProgram(std::string_view input, const std::string& folder, long long limitFileSize,
                         std::chrono::milliseconds deadline, Program program) {
  if (limitFileSize >= 0) {
    std::abort();  // Windows has no file-size limit: such tests are POSIX only
  }
  ChildPipes pipes = ChildPipes::make();
  ChildProcess child = ChildProcess::start({programPath(program)}, folder, pipes.childInput,
                                           pipes.childOutput, ::GetStdHandle(STD_ERROR_HANDLE));
  pipes.closeChildEnds();
  ProgramResult result;
  // One thread feeds and one collects while this one watches the clock, so a full pipe in one
  // direction cannot stop the other.
  std::thread writer([&] {
    // Closing the handle after the last byte is what gives the program its end of input.
    writeAllTo(pipes.toChild, input);
    ::CloseHandle(std::exchange(pipes.toChild, INVALID_HANDLE_VALUE));
  });
  std::thread reader([&] { result.output = readAllFrom(pipes.fromChild); });
  result.timedOut = !child.wait(deadline);
  // The kill must come before the joins: both threads may be blocked on pipes the program still
  // holds open.
  if (result.timedOut) {
    child.kill();
  }
  writer.join();
  reader.join();
  result.exitStatus = child.waitStatus();
  return result;
}

// The session keeps its pipes as C descriptors and the process's handle in
// pid_.
ProgramSession::ProgramSession(const std::string& folder, Program program) {
  ChildPipes pipes = ChildPipes::make();
  ChildProcess child = ChildProcess::start({programPath(program)}, folder, pipes.childInput,
                                           pipes.childOutput, ::GetStdHandle(STD_ERROR_HANDLE));
  pipes.closeChildEnds();
  // The handles are taken out of pipes as they pass to the descriptors, so each has a single owner
  // and _close ends it.
  toChild_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(std::exchange(pipes.toChild, nullptr)),
                               _O_BINARY);
  fromChild_ = ::_open_osfhandle(
      reinterpret_cast<intptr_t>(std::exchange(pipes.fromChild, nullptr)), _O_BINARY);
  pid_ = reinterpret_cast<pid_t>(child.release());
}

ProgramSession::~ProgramSession() {
  closeInput();
  if (fromChild_ >= 0) {
    ::_close(fromChild_);
  }
  // finish leaves -1 here once it has taken the handle, so a program already waited for is not
  // killed again.
  if (pid_ != -1) {
    ChildProcess child(reinterpret_cast<HANDLE>(pid_));
    child.kill();
  }
}

bool ProgramSession::readSome(std::chrono::milliseconds wait) {
  if (fromChild_ < 0) {
    return false;
  }
  auto end = Clock::now() + wait;
  long long available = 0;
  // ReadFile would block on an empty pipe with no time limit, so the pipe is peeked at about every
  // millisecond until it holds bytes, closes or the wait runs out.
  while ((available = waiting(handleOf(fromChild_))) == 0) {
    if (Clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  char buffer[4096];
  DWORD got = 0;
  // False with fromChild_ at -1 means the output ended; false with it still open means only that
  // nothing came in time.
  if (available < 0 ||
      ::ReadFile(handleOf(fromChild_), buffer, sizeof buffer, &got, nullptr) == 0 || got == 0) {
    ::_close(fromChild_);
    fromChild_ = -1;
    return false;
  }
  output_.append(buffer, got);
  return true;
}

bool ProgramSession::waitForOutputEnding(std::string_view expected,
                                         std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  // The match is against all output so far, so an expected text split over two reads is still
  // found.
  while (!std::string_view(output_).ends_with(expected)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0 || (!readSome(left) && fromChild_ < 0)) {
      return std::string_view(output_).ends_with(expected);
    }
  }
  return true;
}

void ProgramSession::send(std::string_view bytes) {
  if (toChild_ >= 0) {
    writeAllTo(handleOf(toChild_), bytes);
  }
}

void ProgramSession::closeInput() {
  if (toChild_ >= 0) {
    ::_close(toChild_);
    toChild_ = -1;
  }
}

bool ProgramSession::finish(std::chrono::milliseconds deadline) {
  closeInput();
  auto end = Clock::now() + deadline;
  while (fromChild_ >= 0 && Clock::now() < end) {
    readSome(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
  }
  if (fromChild_ >= 0) {
    return false;
  }
  // Taking the handle out of pid_ keeps the destructor from adopting it a second time. The wait
  // gets the full deadline again, so with 10 seconds the call can last about 20.
  ChildProcess child(reinterpret_cast<HANDLE>(std::exchange(pid_, -1)));
  child.wait(deadline);
  return true;
}
