/*
 * Starts a program on two pipes, either to feed it one whole input and collect the output, or to
 * hold a conversation with it. Both ways share startProgram, which hands back the process ID and
 * the test's two pipe ends, the input end nonblocking. In a session, sending, waiting and
 * finishing work on the same two descriptors, where -1 means closed, and received bytes pile up in
 * output_. End of output is the sign that the program is done, after which it is reaped.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#if !defined(GRADEBOOK_BINARY) || !defined(GRADEBOOK_UTF8_BINARY)
#error "GRADEBOOK_BINARY and GRADEBOOK_UTF8_BINARY must name the built programs"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Starts the program with its stdin and stdout on fresh pipes.
pid_t startProgram(Program program, const std::string& folder, long long limitFileSize,
                   int& toChild, int& fromChild) {
  int in[2];
  int out[2];
  // Close-on-exec drops the original ends in the program, while the dup2 copies on 0 and 1 stay. A
  // leftover write end of its own input would keep the program from ever reading end of input.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    std::abort();
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (chdir(folder.c_str()) != 0) {
      _exit(127);
    }
    if (limitFileSize >= 0) {
      rlimit limit{static_cast<rlim_t>(limitFileSize), static_cast<rlim_t>(limitFileSize)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execl(programPath(program), programPath(program), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The test must let go of the child's ends, or its own copy of the output's write end would keep
  // end of output from coming.
  close(in[0]);
  close(out[1]);
  toChild = in[1];
  fromChild = out[0];
  fcntl(toChild, F_SETFL, O_NONBLOCK);
  return pid;
}

// Clamped at 0, since poll takes a negative timeout as no limit: 5 ms past the end gives 0, not
// -5.
int msLeft(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

const char* programPath(Program program) {
  return program == Program::kGradebook ? GRADEBOOK_BINARY : GRADEBOOK_UTF8_BINARY;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gradebook-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ProgramResult runProgram(std::string_view input, const std::string& folder, long long limitFileSize,
                         std::chrono::milliseconds deadline, Program program) {
  // With SIGPIPE ignored, writing to a program that has quit fails with an error instead of
  // killing the test.
  signal(SIGPIPE, SIG_IGN);
  int toChild = -1;
  int fromChild = -1;
  pid_t pid = startProgram(program, folder, limitFileSize, toChild, fromChild);
  ProgramResult result;
  auto end = Clock::now() + deadline;
  std::size_t sent = 0;
  if (input.empty()) {
    close(toChild);
    toChild = -1;
  }
  // Sending and reading take turns in one loop: a program blocked on a full output pipe would stop
  // reading its input, and neither side would move.
  while (fromChild >= 0) {
    pollfd fds[2] = {{fromChild, POLLIN, 0}, {toChild, POLLOUT, 0}};
    int ready = poll(fds, toChild >= 0 ? 2 : 1, msLeft(end));
    if (ready == 0) {
      result.timedOut = true;
      break;
    }
    if (ready < 0) {
      continue;
    }
    if (toChild >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t wrote = write(toChild, input.data() + sent, input.size() - sent);
      if (wrote > 0) {
        sent += static_cast<std::size_t>(wrote);
      }
      // EAGAIN only means the pipe is full, so sent stays put and a later round tries again.
      if (wrote < 0 && errno != EAGAIN) {
        sent = input.size();  // the program stopped reading
      }
      if (sent == input.size()) {
        close(toChild);
        toChild = -1;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[4096];
      ssize_t got = read(fromChild, buffer, sizeof buffer);
      if (got > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fromChild);
        fromChild = -1;
      }
    }
  }
  if (toChild >= 0) {
    close(toChild);
  }
  if (fromChild >= 0) {
    close(fromChild);
  }
  if (result.timedOut) {
    kill(pid, SIGKILL);
  }
  waitpid(pid, &result.exitStatus, 0);
  return result;
}

ProgramSession::ProgramSession(const std::string& folder, Program program) {
  signal(SIGPIPE, SIG_IGN);
  pid_ = startProgram(program, folder, -1, toChild_, fromChild_);
}

ProgramSession::~ProgramSession() {
  closeInput();
  if (fromChild_ >= 0) {
    close(fromChild_);
  }
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ProgramSession::readSome(std::chrono::milliseconds wait) {
  if (fromChild_ < 0) {
    return false;
  }
  pollfd fd{fromChild_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) {
    return false;
  }
  char buffer[4096];
  ssize_t got = read(fromChild_, buffer, sizeof buffer);
  if (got <= 0) {
    close(fromChild_);
    fromChild_ = -1;
    return false;
  }
  output_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool ProgramSession::waitForOutputEnding(std::string_view expected,
                                         std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  while (!std::string_view(output_).ends_with(expected)) {
    // A false readSome may just mean that nothing came yet; the wait ends when the output is
    // closed or time is up.
    if (msLeft(end) == 0 || (!readSome(std::chrono::milliseconds(msLeft(end))) && fromChild_ < 0)) {
      return std::string_view(output_).ends_with(expected);
    }
  }
  return true;
}

void ProgramSession::send(std::string_view bytes) {
  while (!bytes.empty() && toChild_ >= 0) {
    ssize_t wrote = write(toChild_, bytes.data(), bytes.size());
    if (wrote > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    } else if (errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
}

void ProgramSession::closeInput() {
  if (toChild_ >= 0) {
    close(toChild_);
    toChild_ = -1;
  }
}

bool ProgramSession::finish(std::chrono::milliseconds deadline) {
  closeInput();
  auto end = Clock::now() + deadline;
  while (fromChild_ >= 0 && msLeft(end) > 0) {
    readSome(std::chrono::milliseconds(msLeft(end)));
  }
  // On false pid_ stays set, so the destructor kills and reaps the program.
  if (fromChild_ >= 0) {
    return false;
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  // Forgetting the reaped ID keeps the destructor from signalling a process that may have taken it
  // over.
  pid_ = -1;
  return true;
}
