#include "tests/support/traced_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "tests/support/child_process.h"

#ifndef GRADEBOOK_BINARY
#error "GRADEBOOK_BINARY must name the built program"
#endif

namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

[[noreturn]] void startInChild(int input, int output, const std::string& folder,
                               const TracedRunOptions& options) {
  if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || chdir(folder.c_str()) != 0) {
    _exit(127);
  }
  umask(options.umask);
  if (options.limitFileSize >= 0) {
    rlimit limit{static_cast<rlim_t>(options.limitFileSize),
                 static_cast<rlim_t>(options.limitFileSize)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.asNobody && !dropRootPrivileges()) {
    _exit(kCouldNotDropPrivileges);
  }
  std::vector<std::string> words = {"strace", "-qq", "-o", "/dev/null"};
  for (const std::string& path : options.paths) {
    words.push_back("-P");
    words.push_back(path);
  }
  for (const std::string& fault : options.faults) {
    words.push_back("-e");
    words.push_back(fault);
  }
  if (options.command.empty()) {
    words.emplace_back(GRADEBOOK_BINARY);
  }
  words.insert(words.end(), options.command.begin(), options.command.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  execvp("strace", argv.data());
  _exit(127);
}

// Appends what the pipe holds now; false once the pipe is at its end.
bool drain(int fd, std::string& bytes) {
  char chunk[4096];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

}  // namespace

bool straceWorks() {
  auto status = runInChild([] {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(null, 1);
    dup2(null, 2);
    execlp("strace", "strace", "-qq", "-o", "/dev/null", "true", static_cast<char*>(nullptr));
    return 127;
  });
  return status && *status == 0;
}

std::optional<TracedRunResult> runTraced(std::string_view input, const std::string& folder,
                                         const TracedRunOptions& options) {
  // The input fits a pipe's buffer, so it is written before the start.
  int in[2];
  if (input.size() > 60000 || pipe2(in, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    close(in[0]);
    close(in[1]);
    return std::nullopt;
  }
  close(in[1]);
  // The output goes to a pipe, not a file, so that a file-size limit binds
  // the program's files only.
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    return std::nullopt;
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);  // the program's end stays blocking
  pid_t pid = fork();
  if (pid < 0) {
    std::abort();
  }
  if (pid == 0) {
    startInChild(in[0], out[1], folder, options);
  }
  close(in[0]);
  close(out[1]);
  TracedRunResult result;
  auto end = std::chrono::steady_clock::now() + kDeadline;
  bool ended = false;
  while (!ended) {
    pollfd ready{out[0], POLLIN, 0};
    poll(&ready, 1, 5);
    if (!drain(out[0], result.output)) {
      ended = waitpid(pid, &result.waitStatus, WNOHANG) != 0;
    }
    if (!ended && std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &result.waitStatus, 0);
      result.timedOut = true;
      ended = true;
    }
  }
  close(out[0]);
  return result;
}
