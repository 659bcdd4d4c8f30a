/*
 * Forks a child for a check and polls it until it exits or the deadline passes, and lets a process
 * give up root for good.
 */
#include "tests/support/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
}  // namespace

std::optional<int> runInChild(const std::function<int()>& body,
                              std::chrono::milliseconds deadline) {
  pid_t pid = fork();
  if (pid < 0) {
    std::abort();
  }
  if (pid == 0) {
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent. Only
    // the low eight bits of the result survive, so 256 would arrive as 0.
    _exit(body());
  }
  auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      // Collects the killed child so that it does not stay a zombie.
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) {
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

bool dropRootPrivileges() {
  if (geteuid() != 0) {
    return true;
  }
  // The user ID goes last: once it is no longer root, the process may not change its groups.
  if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) {
    return false;
  }
  return geteuid() == kNobody && getegid() == kNogroup;
}
